// nimbus-make-sample OUT.png [TEXT-FILE] — draws the sample picture that the run command
// recognises, or the lines of a UTF-8 text file.

#include <QFile>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#include "tools/sample/SampleText.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: nimbus-make-sample OUT.png [TEXT-FILE]\n");
        return 2;
    }
    // Drawing text needs no screen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QStringList lines = nimbus::SampleLines();
    if (argc == 3) {
        QFile text(QString::fromLocal8Bit(argv[2]));
        if (!text.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "nimbus-make-sample: cannot read %s\n", argv[2]);
            return 1;
        }
        lines = QString::fromUtf8(text.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    if (!nimbus::RenderTextImage(lines).save(out, "PNG")) {
        std::fprintf(stderr, "nimbus-make-sample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
