#pragma once
// Image descriptions and the image cache.
//
// A description is either a bare name ("Main\unHead.png") or attributes in single quotes:
//   file='Main\login.png' dest='0,0,17,19' source='0,0,34,38' corner='4,4,4,4'
// dest places the image inside the control (l,t,r,b from the control's top-left; default:
// the whole control), source cuts a part of the image (in 100 % pixels), corner keeps that
// many pixels of each edge unscaled. Names are looked up in the skin package; an absolute
// path names a file on disk (such as the user's avatar). For a screen scaled above 100 % the
// "@2x" variant of a package image is preferred when it exists.

#include <QHash>
#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

namespace nimbus::skin {

struct ImageDesc {
    QString file;
    QRect dest;    // null: the whole control
    QRect source;  // null: the whole image
    QMargins corner;

    bool IsEmpty() const { return file.isEmpty(); }
};

ImageDesc ParseImageDesc(const QString& description);

// Decoded images by name, shared by every window of the GUI thread.
class ImageCache {
public:
    static ImageCache& Instance();

    // A null pixmap when the image cannot be read.
    QPixmap Get(const QString& name, qreal devicePixelRatio);
    // Drops the image so the next use reads the file again (after the file changed).
    void Remove(const QString& name);
    void Clear() { images_.clear(); }

private:
    QHash<QString, QPixmap> images_;
};

// Draws the described image into the control rectangle `bounds`. False when nothing drawn.
bool DrawImage(QPainter& painter, const QRect& bounds, const QString& description);

}  // namespace nimbus::skin
