// A bare dashboard at rest, to measure Pelmox's dashboard with motion reduced against on the same
// machine at the same moment (bench/side-by-side.sh): what a dashboard must do for each reading
// when nothing moves between readings. Every interval the GUI thread reads a small file, sets a
// row of figures' texts in a box layout, and repaints a hero area (a picture drawn once with the
// reading's figures on it) and two live charts of the dashboard's size (a grid, a filled series
// and two antialiased lines over the last ten minutes' samples, the time axis ending now).
//
//   bare_dashboard SECONDS FILE
//
// Not part of the product; runs until SIGTERM or SIGINT.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "BareCommon.h"

namespace {

const QColor background(21, 26, 36);
const QColor grid(255, 255, 255, 20);

// The sizes Pelmox's dashboard shows at its first size (1500 points wide), in pixels.
constexpr int heroWidth = 906, heroHeight = 340;
constexpr int chartWidth = 634, chartHeight = 330;
constexpr std::size_t chartSamples = 300;  // ten minutes at one reading every 2 s

class Hero final : public QWidget {
  public:
    explicit Hero(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(heroWidth, heroHeight);
    }

    void show(const QString& watts, const QString& percent) {
        watts_ = watts;
        percent_ = percent;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const qreal ratio = devicePixelRatioF();
        if (picture_.size() != size() * ratio) drawPicture(ratio);
        QPainter painter(this);
        painter.drawPixmap(0, 0, picture_);
        painter.setPen(Qt::white);
        QFont big = font();
        big.setPixelSize(28);
        painter.setFont(big);
        painter.drawText(QRect(40, 140, 200, 40), Qt::AlignCenter, watts_);
        painter.drawText(QRect(600, 140, 200, 40), Qt::AlignCenter, percent_);
    }

  private:
    void drawPicture(qreal ratio) {
        picture_ = QPixmap(size() * ratio);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(background);
        QPainter painter(&picture_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(120, 120, 130), 1));
        for (int box = 0; box < 3; ++box) {
            painter.drawRoundedRect(QRectF(20 + box * 290, 100, 240, 120), 8, 8);
        }
    }

    QPixmap picture_;
    QString watts_, percent_;
};

class Chart final : public QWidget {
  public:
    Chart(bool filled, QWidget* parent) : QWidget(parent), filled_(filled) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(chartWidth, chartHeight);
    }

    void append(double first, double second) {
        samples_.push_back({first, second});
        if (samples_.size() > chartSamples) samples_.pop_front();
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), background);
        painter.setPen(QPen(grid, 1));
        for (int line = 1; line < 4; ++line) painter.drawLine(0, line * height() / 4, width(), line * height() / 4);
        if (samples_.size() < 2) return;
        painter.setRenderHint(QPainter::Antialiasing);
        // The time axis ends now: the newest sample at the right edge, ten minutes across.
        const double step = static_cast<double>(width()) / chartSamples;
        const double left = width() - step * static_cast<double>(samples_.size() - 1);
        QPainterPath first, second;
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            const QPointF a(left + step * static_cast<double>(i), y(samples_[i].first));
            const QPointF b(a.x(), y(samples_[i].second));
            if (i == 0) {
                first.moveTo(a);
                second.moveTo(b);
            } else {
                first.lineTo(a);
                second.lineTo(b);
            }
        }
        if (filled_) {
            QPainterPath area = first;
            area.lineTo(width(), height() / 2.0);
            area.lineTo(left, height() / 2.0);
            area.closeSubpath();
            painter.fillPath(area, QColor(52, 199, 89, 90));
        }
        painter.strokePath(first, QPen(QColor(90, 200, 250), 1.5));
        painter.strokePath(second, QPen(QColor(255, 159, 10), 1.5));
    }

  private:
    double y(double watts) const { return height() / 2.0 - watts * height() / 160.0; }

    bool filled_;
    std::deque<std::pair<double, double>> samples_;
};

class Dashboard final : public QWidget {
  public:
    Dashboard(int seconds, const char* file) : file_(file) {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor(12, 14, 20));
        colours.setColor(QPalette::WindowText, QColor(220, 220, 228));
        setPalette(colours);
        auto* column = new QVBoxLayout(this);
        hero_ = new Hero(this);
        column->addWidget(hero_);
        auto* figures = new QHBoxLayout;
        for (auto& label : labels_) {
            label = new QLabel(this);
            figures->addWidget(label);
        }
        column->addLayout(figures);
        auto* charts = new QHBoxLayout;
        flow_ = new Chart(true, this);
        components_ = new Chart(false, this);
        charts->addWidget(flow_);
        charts->addWidget(components_);
        column->addLayout(charts);
        column->addStretch(1);
        connect(&readings_, &QTimer::timeout, this, [this] { read(); });
        readings_.start(seconds * 1000);
    }

  private:
    void read() {
        const std::string text = bare::readSmallFile(file_);
        const double phase = static_cast<double>(++count_) / 7.0 + static_cast<double>(text.size());
        const double in = 60 + 5 * std::sin(phase), load = 14 + 3 * std::cos(phase);
        for (std::size_t i = 0; i < std::size(labels_); ++i) {
            labels_[i]->setText(QString::number(in - load * static_cast<double>(i) / 10, 'f', 1) + QStringLiteral(" W"));
        }
        hero_->show(QString::number(in - load, 'f', 0) + QStringLiteral(" W"), QString::number(count_ % 100) + QStringLiteral(" %"));
        flow_->append(in - load, -load);
        components_->append(load / 3, load / 5);
    }

    const char* file_;
    Hero* hero_;
    QLabel* labels_[12];
    Chart* flow_;
    Chart* components_;
    QTimer readings_;
    int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: bare_dashboard SECONDS FILE\n");
        return 2;
    }
    QApplication application(argc, argv);
    if (!bare::quitOnTermination(application)) return 1;

    Dashboard dashboard(std::atoi(argv[1]), argv[2]);
    dashboard.resize(1500, 1000);
    dashboard.setWindowTitle(QStringLiteral("bare dashboard"));
    dashboard.show();
    return QApplication::exec();
}
