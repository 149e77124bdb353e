#include "platform/skin/Widgets.h"

#include <QEvent>
#include <QMovie>

#include "platform/skin/Package.h"

namespace nimbus::skin {

void ElidedLabel::SetFullText(const QString& text) {
    full_ = text;
    Elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    // Any width will do: the text is cut to fit.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void ElidedLabel::Elide() {
    int room = contentsRect().width();
    setText(room > 0 ? fontMetrics().elidedText(full_, Qt::ElideRight, room) : full_);
}

namespace {

// Starts the label's animation when it is shown and stops it when it is hidden.
class AnimationSwitch : public QObject {
public:
    AnimationSwitch(QLabel* label, QMovie* movie) : QObject(label), movie_(movie) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            movie_->start();
        } else if (event->type() == QEvent::Hide) {
            movie_->stop();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMovie* movie_;
};

}  // namespace

QMovie* AttachAnimation(QLabel* label, const QString& file) {
    RegisterSkinPackage();
    auto* movie = new QMovie(PackagePath(file), QByteArray(), label);
    if (!movie->isValid()) {
        delete movie;
        return nullptr;
    }
    movie->setObjectName(QStringLiteral("skinAnimation"));
    label->setAlignment(Qt::AlignCenter);
    label->setMovie(movie);
    label->installEventFilter(new AnimationSwitch(label, movie));
    if (label->isVisible()) {
        movie->start();
    }
    return movie;
}

bool IsAnimationPlaying(const QLabel* label) {
    const QMovie* movie = label ? label->movie() : nullptr;
    return movie && movie->state() == QMovie::Running;
}

}  // namespace nimbus::skin
