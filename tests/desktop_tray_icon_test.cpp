// The tray icon's picture: the application icon as it is, with a red badge, or greyed; and the
// application icon, drawn at every size from its scalable source.
#include "desktop/tray_icon.h"
#include "res/app_icon.h"
#include "res/build_info.h"

#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace zarvo {
namespace {

QImage Drawn(TrayLook look, int failing, int size) {
    const QIcon appIcon = res::AppIcon();
    return DrawTrayIcon(appIcon, look, failing)
        .pixmap(size, size)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

int CountPixels(const QImage& image, const std::function<bool(QRgb)>& matches) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += matches(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

bool IsColoured(QRgb pixel) {
    return qAlpha(pixel) > 0 && (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel));
}

bool IsBadgeRed(QRgb pixel) {
    return qAlpha(pixel) > 200 && qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

TEST(TrayIconTest, EverySizeShowsItsLook) {
    for (const int size : kTrayIconSizes) {
        SCOPED_TRACE(size);
        const QImage normal = Drawn(TrayLook::Normal, 0, size);
        const QImage failing = Drawn(TrayLook::Failing, 120, size);
        const QImage grey = Drawn(TrayLook::Grey, 0, size);
        ASSERT_EQ(normal.size(), QSize(size, size));
        EXPECT_GT(CountPixels(normal, IsColoured), 0);
        EXPECT_EQ(CountPixels(grey, IsColoured), 0);
        EXPECT_GT(CountPixels(grey, [](QRgb p) { return qAlpha(p) > 0; }), 0);
        // The badge adds red in the lower right quarter that the plain icon does not have.
        const QRect corner(size / 2, size / 2, size / 2, size / 2);
        EXPECT_GT(CountPixels(failing.copy(corner), IsBadgeRed),
                  CountPixels(normal.copy(corner), IsBadgeRed) + size / 4);
        EXPECT_EQ(failing.copy(0, 0, size / 3, size / 3), normal.copy(0, 0, size / 3, size / 3));
    }
}

// A lost service is not "stopped": greyed like it, with an amber mark in the lower right corner.
TEST(TrayIconTest, LostServiceIsTellableFromStopped) {
    const auto isAmber = [](QRgb p) {
        return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) > 120 && qGreen(p) < 210 &&
               qBlue(p) < 60;
    };
    for (const int size : kTrayIconSizes) {
        SCOPED_TRACE(size);
        const QImage grey = Drawn(TrayLook::Grey, 0, size);
        const QImage lost = Drawn(TrayLook::Lost, 0, size);
        const QRect corner(size / 2, size / 2, size / 2, size / 2);
        EXPECT_EQ(CountPixels(grey, isAmber), 0);
        EXPECT_GT(CountPixels(lost.copy(corner), isAmber), size * size / 16);
        EXPECT_EQ(lost.copy(0, 0, size / 3, size / 3), grey.copy(0, 0, size / 3, size / 3));
    }
}

// Every size of the icon, the tray's among them, is the scalable source drawn at that size: sharp,
// not a bitmap of another size scaled.
TEST(TrayIconTest, EverySizeIsDrawnFromTheScalableSource) {
    const QIcon appIcon = res::AppIcon();
    for (const int size : res::kAppIconSizes) {
        SCOPED_TRACE(size);
        const QImage source = res::RenderSvgIcon(QString::fromUtf8(res::kAppIconResource), size)
                                  .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(source.size(), QSize(size, size));
        EXPECT_GT(CountPixels(source, IsColoured), size * size / 2);
        EXPECT_EQ(appIcon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32),
                  source);
    }
    for (const int size : kTrayIconSizes) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Drawn(TrayLook::Normal, 0, size),
                  res::RenderSvgIcon(QString::fromUtf8(res::kAppIconResource), size)
                      .convertToFormat(QImage::Format_ARGB32));
    }
}

}  // namespace
}  // namespace zarvo
