// The skin toolkit: any layout text is built or refused with a reason, and any markup is
// turned into rich and plain text, without a fault.

#include <cstddef>
#include <cstdint>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QWidget>

#include "platform/skin/Builder.h"
#include "platform/skin/Markup.h"

using namespace nimbus;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!bytes.isEmpty() && bytes[0] == 'M') {
        const QString markup = QString::fromUtf8(bytes.mid(1));
        skin::MarkupToRichText(markup);
        skin::MarkupToPlainText(markup);
        return 0;
    }
    skin::WindowInfo info;
    QString error;
    QWidget* root = skin::Builder::CreateFromText(bytes, {}, &info, &error);
    delete root;
    return 0;
}
