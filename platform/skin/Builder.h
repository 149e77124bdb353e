#pragma once
// Builds controls from the layout files of the skin package (the format is described in
// skin/README.md). A <Window> root gives the window's own attributes and one root control;
// any other root is a detached element (a list row, say) that the caller adds somewhere.

#include <QMargins>
#include <QSize>
#include <QString>
#include <functional>
#include <string>

class QXmlStreamReader;

namespace nimbus::skin {

class Control;

// Makes a control for a tag the toolkit does not know; nullptr to pass.
using ControlFactory = std::function<Control*(const QString& tag)>;

// Registers a custom control for every layout file (GUI thread, usually at start-up).
void RegisterControl(const QString& tag, std::function<Control*()> make);

struct WindowInfo {
    QSize size;             // size="w,h"
    int captionHeight = 0;  // caption="0,0,0,h": the top h pixels drag the window
    int sizeBox = 0;        // sizebox="n,n,n,n": a border of n pixels resizes the window
    QSize minSize;          // mininfo="w,h"
    QSize maxSize;          // maxinfo="w,h"
    bool shadow = false;    // shadow="true"
};

class Builder {
public:
    // Builds the control tree of a package file. nullptr when the file is missing or
    // malformed; `error` then says why. `info` receives a <Window> root's attributes.
    static Control* Create(const std::wstring& file, const ControlFactory& custom = {},
                           WindowInfo* info = nullptr, QString* error = nullptr);
    static Control* CreateFromText(const QByteArray& xml, const ControlFactory& custom = {},
                                   WindowInfo* info = nullptr, QString* error = nullptr);
};

}  // namespace nimbus::skin
