#pragma once
// The few stock-widget refinements the layout format needs and Qt lacks: a label that cuts a
// long single line with "…" (keeping the whole text), and an animation that plays only
// while it is shown.

#include <QLabel>
#include <QString>

class QMovie;

namespace nimbus::skin {

// A one-line label showing its text cut with "…" at the right when it does not fit; the
// whole text stays its text (TextOf), its tooltip is left to the window.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    void SetFullText(const QString& text);
    const QString& FullText() const { return full_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();
    QString full_;
};

// Plays a package GIF in a QLabel while the label is shown; nullptr when it cannot be read.
QMovie* AttachAnimation(QLabel* label, const QString& file);
bool IsAnimationPlaying(const QLabel* label);

}  // namespace nimbus::skin
