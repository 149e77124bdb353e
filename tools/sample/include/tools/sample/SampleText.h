#pragma once
// Pictures of known text, drawn by the project itself: the run command's sample, and the
// fixtures of the recognition tests and benchmarks.

#include <QImage>
#include <QStringList>

namespace nimbus {

// The sample's lines, Chinese and English.
QStringList SampleLines();

// Black text on white, one line under the other, in a CJK font. Needs a QGuiApplication.
QImage RenderTextImage(const QStringList& lines, int pixelSize = 40);

}  // namespace nimbus
