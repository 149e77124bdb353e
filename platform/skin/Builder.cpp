#include "platform/skin/Builder.h"

#include <QHash>
#include <QXmlStreamReader>
#include <memory>

#include "platform/skin/Attributes.h"
#include "platform/skin/Buttons.h"
#include "platform/skin/Containers.h"
#include "platform/skin/Fonts.h"
#include "platform/skin/Inputs.h"
#include "platform/skin/Lists.h"
#include "platform/skin/Media.h"
#include "platform/skin/Package.h"

namespace nimbus::skin {

namespace {

// An include that includes itself (directly or not) must end, not recurse forever.
constexpr int kMaxIncludeDepth = 8;

QHash<QString, std::function<Control*()>>& Registry() {
    static QHash<QString, std::function<Control*()>> registry;
    return registry;
}

Control* MakeBuiltIn(const QString& tag) {
    if (tag == QLatin1String("VerticalLayout"))
        return new VerticalLayout;
    if (tag == QLatin1String("HorizontalLayout"))
        return new HorizontalLayout;
    if (tag == QLatin1String("TabLayout"))
        return new TabLayout;
    if (tag == QLatin1String("Container"))
        return new Container;
    if (tag == QLatin1String("Control"))
        return new Control;
    if (tag == QLatin1String("Label") || tag == QLatin1String("Text"))
        return new Label;
    if (tag == QLatin1String("Button"))
        return new Button;
    if (tag == QLatin1String("Option") || tag == QLatin1String("CheckBox"))
        return new Option;
    if (tag == QLatin1String("Edit"))
        return new Edit;
    if (tag == QLatin1String("RichEdit"))
        return new RichEdit;
    if (tag == QLatin1String("List"))
        return new List;
    if (tag == QLatin1String("ListContainerElement") || tag == QLatin1String("ListElement")) {
        return new ListElement;
    }
    if (tag == QLatin1String("Combo"))
        return new Combo;
    if (tag == QLatin1String("Progress"))
        return new Progress;
    if (tag == QLatin1String("Gif") || tag == QLatin1String("GifAnim"))
        return new Gif;
    return nullptr;
}

class Parser {
public:
    Parser(const ControlFactory& custom, WindowInfo* info) : custom_(custom), info_(info) {}

    QString error;

    // Reads a whole document; returns its root control (owned by the caller).
    Control* ParseDocument(const QByteArray& xml, int depth) {
        QXmlStreamReader reader(xml);
        if (!reader.readNextStartElement()) {
            Fail(reader, QStringLiteral("no root element"));
            return nullptr;
        }
        std::unique_ptr<Control> root;
        if (reader.name() == QLatin1String("Window")) {
            ReadWindowAttributes(reader.attributes());
            ParseChildren(reader, nullptr, depth, &root);
        } else {
            root.reset(ParseElement(reader, depth));
        }
        if (reader.hasError()) {
            Fail(reader, reader.errorString());
            return nullptr;
        }
        return root.release();
    }

private:
    void Fail(const QXmlStreamReader& reader, const QString& why) {
        if (error.isEmpty()) {
            error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(why);
        }
    }

    void ReadWindowAttributes(const QXmlStreamAttributes& attributes) {
        if (!info_) {
            return;
        }
        for (const QXmlStreamAttribute& a : attributes) {
            QString name = a.name().toString();
            QString value = a.value().toString();
            if (name == QLatin1String("size")) {
                info_->size = ParseSize(value);
            } else if (name == QLatin1String("caption")) {
                QMargins m = ParseMargins(value);
                info_->captionHeight = value.contains(QLatin1Char(',')) ? m.bottom() : m.left();
            } else if (name == QLatin1String("sizebox")) {
                info_->sizeBox = ParseMargins(value).left();
            } else if (name == QLatin1String("mininfo")) {
                info_->minSize = ParseSize(value);
            } else if (name == QLatin1String("maxinfo")) {
                info_->maxSize = ParseSize(value);
            } else if (name == QLatin1String("shadow")) {
                info_->shadow = ParseBool(value);
            }
        }
    }

    // Reads the children of the current element. Controls go into `parent`, or become
    // `*root` at window level (the first one wins).
    void ParseChildren(QXmlStreamReader& reader, Control* parent, int depth, std::unique_ptr<Control>* root) {
        while (reader.readNextStartElement()) {
            QString tag = reader.name().toString();
            if (tag == QLatin1String("Font")) {
                FontTable::Instance().Add(reader.attributes());
                reader.skipCurrentElement();
            } else if (tag == QLatin1String("Include")) {
                QString source = reader.attributes().value(QLatin1String("source")).toString();
                reader.skipCurrentElement();
                Include(source, parent, depth, root);
            } else if (tag == QLatin1String("Item") && dynamic_cast<Combo*>(parent)) {
                static_cast<Combo*>(parent)->AddItem(
                    reader.attributes().value(QLatin1String("text")).toString().toStdWString());
                reader.skipCurrentElement();
            } else if (Control* child = ParseElement(reader, depth)) {
                Attach(child, parent, root);
            }
        }
    }

    void Include(const QString& source, Control* parent, int depth, std::unique_ptr<Control>* root) {
        if (depth >= kMaxIncludeDepth) {
            error = QStringLiteral("includes nested too deeply at %1").arg(source);
            return;
        }
        QByteArray xml;
        if (!ReadPackageFile(source, xml)) {
            error = QStringLiteral("missing include %1").arg(source);
            return;
        }
        QXmlStreamReader reader(xml);
        if (!reader.readNextStartElement()) {
            return;
        }
        if (reader.name() == QLatin1String("Window")) {
            // A file of fonts (or a page wrapped in <Window>): its children join this level.
            ParseChildren(reader, parent, depth + 1, root);
        } else if (Control* child = ParseElement(reader, depth + 1)) {
            Attach(child, parent, root);
        }
        if (reader.hasError()) {
            error = QStringLiteral("%1: %2").arg(source, reader.errorString());
        }
    }

    static void Attach(Control* child, Control* parent, std::unique_ptr<Control>* root) {
        if (auto* list = dynamic_cast<List*>(parent)) {
            list->Add(child);
        } else if (auto* container = dynamic_cast<Container*>(parent)) {
            container->Add(child);
        } else if (root && !*root) {
            root->reset(child);
        } else {
            delete child;  // a control cannot hold children: the element is dropped
        }
    }

    Control* Make(const QString& tag) {
        if (custom_) {
            if (Control* control = custom_(tag)) {
                return control;
            }
        }
        auto found = Registry().constFind(tag);
        if (found != Registry().constEnd()) {
            return found.value()();
        }
        return MakeBuiltIn(tag);
    }

    // Reads the current element and its subtree into a new control (nullptr if unknown).
    Control* ParseElement(QXmlStreamReader& reader, int depth) {
        std::unique_ptr<Control> control(Make(reader.name().toString()));
        if (!control) {
            reader.skipCurrentElement();
            return nullptr;
        }
        for (const QXmlStreamAttribute& a : reader.attributes()) {
            control->SetAttribute(a.name().toString(), a.value().toString());
        }
        ParseChildren(reader, control.get(), depth, nullptr);
        control->DoInit();
        return control.release();
    }

    const ControlFactory& custom_;
    WindowInfo* info_;
};

}  // namespace

void RegisterControl(const QString& tag, std::function<Control*()> make) {
    Registry().insert(tag, std::move(make));
}

Control* Builder::Create(const std::wstring& file, const ControlFactory& custom, WindowInfo* info,
                         QString* error) {
    QByteArray xml;
    if (!ReadPackageFile(QString::fromStdWString(file), xml)) {
        if (error) {
            *error = QStringLiteral("missing layout file %1").arg(QString::fromStdWString(file));
        }
        return nullptr;
    }
    return CreateFromText(xml, custom, info, error);
}

Control* Builder::CreateFromText(const QByteArray& xml, const ControlFactory& custom, WindowInfo* info,
                                 QString* error) {
    Parser parser(custom, info);
    Control* root = parser.ParseDocument(xml, 0);
    if (error) {
        *error = parser.error;
    }
    return root;
}

}  // namespace nimbus::skin
