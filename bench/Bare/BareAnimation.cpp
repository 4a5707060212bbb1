// A bare animated window, to measure Pelmox's moving drawings against on the same machine at the
// same moment (bench/side-by-side.sh): a window holding one opaque widget of the given size that
// repaints 60 times a second, laying a picture drawn once and one moving dot on it.
//
//   bare_animation WIDTH HEIGHT [WINDOW_WIDTH WINDOW_HEIGHT]
//
// Not part of the product; runs until SIGTERM or SIGINT.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "BareCommon.h"

namespace {

class Canvas final : public QWidget {
  public:
    Canvas(QSize size, QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(size);
        clock_.start();
        frames_.setInterval(16);
        QObject::connect(&frames_, &QTimer::timeout, this, [this] { update(); });
        frames_.start();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const qreal ratio = devicePixelRatioF();
        if (picture_.size() != size() * ratio) drawPicture(ratio);
        QPainter painter(this);
        painter.drawPixmap(0, 0, picture_);
        painter.setRenderHint(QPainter::Antialiasing);
        const double phase = std::fmod(static_cast<double>(clock_.elapsed()) / 1500.0, 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(90, 160, 255, 200));
        painter.drawEllipse(QPointF(12 + phase * (width() - 24), height() / 2.0), 4, 4);
    }

  private:
    void drawPicture(qreal ratio) {
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(QColor(30, 30, 34));
        QPainter painter(&picture_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(120, 120, 130), 1));
        for (int box = 0; box < 3; ++box) {
            const double x = 12 + box * (width() - 24) / 3.0;
            painter.drawRoundedRect(QRectF(x, height() * 0.3, (width() - 24) / 4.0, height() * 0.4), 6, 6);
        }
    }

    QPixmap picture_;
    QElapsedTimer clock_;
    QTimer frames_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: bare_animation WIDTH HEIGHT [WINDOW_WIDTH WINDOW_HEIGHT]\n");
        return 2;
    }
    const QSize canvas(std::atoi(argv[1]), std::atoi(argv[2]));
    const QSize window = argc == 5 ? QSize(std::atoi(argv[3]), std::atoi(argv[4])) : canvas + QSize(16, 16);
    if (canvas.isEmpty() || window.isEmpty()) {
        std::fprintf(stderr, "bare_animation: sizes must be positive\n");
        return 2;
    }

    QApplication application(argc, argv);
    if (!bare::quitOnTermination(application)) return 1;

    QWidget top;
    top.resize(window);
    top.setWindowTitle(QStringLiteral("bare animation"));
    auto* canvasWidget = new Canvas(canvas, &top);
    canvasWidget->move(8, 8);
    top.show();
    return QApplication::exec();
}
