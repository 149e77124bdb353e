#pragma once
// The look attributes of layout elements (colours, borders, state images) turned into rules
// of a Qt style sheet. Each element that has a look gets a unique `skinid` property; its
// rules select on it, so one sheet per window styles every control of the window.

#include <QColor>
#include <QMap>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace nimbus::skin {

struct ImageDesc;

class Look {
public:
    // Adds a declaration ("color: red") for a state or sub-control suffix ("", ":hover",
    // "::indicator:checked", ...).
    void Add(const QString& suffix, const QString& declaration);
    bool IsEmpty() const { return rules_.isEmpty(); }
    // Gives `widget` its skinid and appends its rules to `sheet`.
    void WriteFor(QWidget* widget, QString& sheet) const;

    static QString Color(const QColor& color);
    // url("...") of a package image or a file on disk.
    static QString Url(const QString& file);
    // "border-image: url(...) t r b l stretch" for a whole-control image (nine-patch corners).
    static QString BorderImage(const ImageDesc& image);

private:
    QMap<QString, QStringList> rules_;
};

// Scroll bars of every scrolling control of a window: slim, rounded, without arrows.
QString ScrollBarStyleSheet();

}  // namespace nimbus::skin
