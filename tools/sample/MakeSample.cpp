// nimbus-make-sample OUT.png — draws the sample picture that the run command recognises.

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

#include "tools/sample/SampleText.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: nimbus-make-sample OUT.png\n");
        return 2;
    }
    // Drawing text needs no screen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!nimbus::RenderTextImage(nimbus::SampleLines()).save(out, "PNG")) {
        std::fprintf(stderr, "nimbus-make-sample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
