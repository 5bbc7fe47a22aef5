// Draws the application icon's SVG source as a PNG of one size, for installation.
// Usage: zarvo-render-icon <svg file> <size> <png file>
#include "res/app_icon.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <svg file> <size> <png file>\n", argv[0]);
        return 2;
    }
    bool isNumber = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&isNumber);
    if (!isNumber || size <= 0) {
        std::fprintf(stderr, "%s: not a size: %s\n", argv[0], argv[2]);
        return 2;
    }
    const QImage image = zarvo::res::RenderSvgIcon(QString::fromLocal8Bit(argv[1]), size);
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "%s: cannot draw %s into %s\n", argv[0], argv[1], argv[3]);
        return 1;
    }
    return 0;
}
