// Draws the program's three 32x32 pictures (interface card, camera head, electronics unit)
// into PNG files: brantis_draw_icons <output folder>. The results are kept in icons/.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

void DrawPellixCard(QPainter &p) {
    // An ISA card seen from its component side: board, bracket, edge fingers, two chips.
    p.setPen(QPen(QColor(20, 70, 30), 1));
    p.setBrush(QColor(40, 140, 60));
    p.drawRect(QRectF(5.5, 5.5, 24, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 160, 40));
    for (int x = 9; x < 28; x += 3)
        p.drawRect(QRectF(x, 23, 2, 4));
    p.setBrush(QColor(170, 170, 180));
    p.drawRect(QRectF(2, 3, 3, 24));
    p.setBrush(QColor(30, 30, 35));
    p.drawRect(QRectF(10, 9, 8, 6));
    p.drawRect(QRectF(21, 10, 5, 8));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(11, 10, 2, 1));
}

void DrawCameraHead(QPainter &p) {
    // A round camera head from the front: housing, window, the CCD behind it.
    QRadialGradient body(QPointF(13, 12), 16);
    body.setColorAt(0, QColor(110, 110, 120));
    body.setColorAt(1, QColor(40, 40, 48));
    p.setPen(QPen(QColor(20, 20, 25), 1));
    p.setBrush(body);
    p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
    p.setBrush(QColor(60, 90, 140));
    p.drawEllipse(QRectF(8.5, 8.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 60, 150));
    p.drawRect(QRectF(12, 12, 8, 8));
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QRectF(11, 10, 4, 3));
    p.setBrush(QColor(200, 160, 40));
    p.drawRect(QRectF(14, 28, 4, 3));
}

void DrawElectronicsUnit(QPainter &p) {
    // A small rack box: front panel with power lamp, status lamp and the cable socket.
    QLinearGradient face(0, 6, 0, 26);
    face.setColorAt(0, QColor(215, 215, 220));
    face.setColorAt(1, QColor(150, 150, 160));
    p.setPen(QPen(QColor(60, 60, 70), 1));
    p.setBrush(face);
    p.drawRect(QRectF(2.5, 7.5, 27, 17));
    p.setBrush(QColor(90, 90, 100));
    p.drawRect(QRectF(4.5, 4.5, 23, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 200, 60));
    p.drawEllipse(QRectF(6, 11, 3, 3));
    p.setBrush(QColor(240, 170, 30));
    p.drawEllipse(QRectF(6, 17, 3, 3));
    p.setBrush(QColor(40, 40, 45));
    p.drawRoundedRect(QRectF(14, 12, 12, 7), 2, 2);
    p.setBrush(QColor(200, 160, 40));
    for (int x = 16; x < 25; x += 3)
        p.drawRect(QRectF(x, 14, 1.5, 3));
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: brantis_draw_icons <output folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const struct {
        const char *file;
        std::function<void(QPainter &)> draw;
    } pictures[] = {{"PellixCard.png", DrawPellixCard},
                    {"CameraHead.png", DrawCameraHead},
                    {"ElectronicsUnit.png", DrawElectronicsUnit}};
    for (const auto &picture : pictures) {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        picture.draw(painter);
        painter.end();
        if (!image.save(folder.filePath(QString::fromLatin1(picture.file)))) {
            std::fprintf(stderr, "cannot write %s\n", picture.file);
            return 1;
        }
    }
    return 0;
}
