#pragma once
// The compare window's picture ("RotateImage" in layout files): a page image turned by
// quarter turns and drawn smoothly scaled to the control's size, with an optional outline
// of one box of the recognised picture (the text line under the caret).
//
// Painting never scales the whole bitmap: when the control is smaller than the picture, a
// smoothly scaled copy of the control's size is made once per size and turn and reused;
// when it is larger, only the exposed part is drawn.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <filesystem>

namespace nimbus {

class CRotateImageUI : public QWidget {
public:
    static constexpr const char* kTag = "RotateImage";

    explicit CRotateImageUI(QWidget* parent = nullptr);

    // Shows the picture of `file` unturned; an unreadable or missing file shows nothing.
    void SetImage(const std::filesystem::path& file);
    // Shows a picture made in memory (the identity card's two sides).
    void SetPicture(QImage picture);
    const std::filesystem::path& ImagePath() const { return path_; }

    // One quarter turn clockwise (four return to the start).
    void Rotate();
    int Rotation() const { return rotation_; }

    // The shown bitmap's size, after the turn; empty when there is none.
    QSize ImageSize() const;
    // The shown bitmap, turned.
    QImage Image() const;

    // Outlines `box`, given in the pixels of the unturned recognised picture `source` large;
    // an empty box removes the outline.
    void SetOutline(const QRect& box, QSize source);
    // The outline in this control's coordinates (empty when none).
    QRect OutlineRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ReplaceImage(QImage image);
    // Turns the full bitmap by the turns made since it was last needed.
    void ApplyTurns();

    std::filesystem::path path_;
    QImage image_;  // turned by rotation_ less pendingTurns_
    int rotation_ = 0;
    // A turn only turns the small scaled copy at once; the full bitmap follows when a new
    // scaled copy or the full bitmap itself is needed.
    int pendingTurns_ = 0;
    QImage scaled_;  // image_ scaled to the control's size, in device pixels
    QRect outlineBox_;
    QSize outlineSource_;
};

}  // namespace nimbus
