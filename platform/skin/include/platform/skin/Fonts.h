#pragma once
// The skin's fonts by id, as font.xml declares them:
//   <Font id="0" name="微软雅黑" size="14" bold="false" underline="false" default="true"/>
// Sizes are pixels. A family that is not installed falls back to the CJK families below, so
// Chinese text never renders as boxes: "微软雅黑" (Microsoft YaHei) becomes Noto Sans CJK SC.

#include <QFont>
#include <QHash>
#include <QString>
#include <QXmlStreamAttributes>

namespace nimbus::skin {

class FontTable {
public:
    static FontTable& Instance();

    void Add(const QXmlStreamAttributes& attributes);
    // The font with that id; the default font for an unknown id.
    QFont Get(int id);
    QFont Default();
    bool Has(int id) const { return fonts_.contains(id); }

    // The families a QFont is given for a family named in a layout file.
    static QStringList FamiliesFor(const QString& family);

private:
    void EnsureLoaded();

    QHash<int, QFont> fonts_;
    int defaultId_ = -1;
    bool loaded_ = false;
};

}  // namespace nimbus::skin
