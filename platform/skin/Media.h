#pragma once
// A progress bar and a GIF animation.

#include <QColor>

#include "platform/skin/Control.h"

class QMovie;

namespace nimbus::skin {

class Progress : public Control {
public:
    using Control::Control;
    void SetValue(int value);
    int GetValue() const { return value_; }
    void SetRange(int minimum, int maximum);
    void SetAttribute(const QString& name, const QString& value) override;

protected:
    void PaintStatusImage(QPainter& painter) override;

private:
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    QColor foreColor_{0x2f, 0x7b, 0xf5};
    QString foreImage_;
};

// Plays the GIF named by `bkimage` (a package path) while it is visible.
class Gif : public Control {
public:
    explicit Gif(QWidget* parent = nullptr);
    ~Gif() override;
    void SetAttribute(const QString& name, const QString& value) override;
    void DoInit() override;
    bool IsPlaying() const;

protected:
    void PaintBackground(QPainter& painter) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Load();
    QString file_;
    QMovie* movie_ = nullptr;
};

}  // namespace nimbus::skin
