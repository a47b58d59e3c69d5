/*
 * Answers the framework's global queries for a filter run: notice, icon, help context, image
 * sources and display conversion. The globals hold the run's context by reference, so that context
 * must outlive them, and the shared display services reach it only through the current globals
 * instance.
 */
#include "host/psGlobals.h"

#include <QCoreApplication>
#include <QStringList>
#include <vector>

#include "host/pluginContext.h"
#include "host/productInfo.h"

namespace {

// The colour-space suite of the run in progress, for the one static display service.
const PAColorSpaceSuite* runColourSpace() {
    // Null when no globals instance exists, so the preview falls back to an unconverted pixmap.
    const PSGlobals* globals = PSGlobals::instance();
    return globals ? globals->context().colorSpace : nullptr;
}

}  // namespace

QPixmap PSDisplayServices::toPixmap(const QImage& image) {
    const PAColorSpaceSuite* suite = runColourSpace();
    // Only 32-bit images are converted; any other depth, a null image or a run without the suite
    // goes straight to a pixmap.
    if (!suite || image.isNull() || image.depth() != 32) return QPixmap::fromImage(image);
    QImage converted = image;
    // Gives the copy its own pixels, so writing its scan lines leaves the caller's image as it
    // was.
    converted.detach();
    std::vector<uint8_t> row(size_t(converted.width()) * 4);
    for (int y = 0; y < converted.height(); ++y) {
        uint8_t* line = converted.scanLine(y);  // blue, green, red, alpha
        for (int x = 0; x < converted.width(); ++x) {
            // Each pixel goes to the suite as a zero byte and then red, green and blue: stored as
            // blue 10, green 20, red 30, it is passed as 0, 30, 20, 10. Alpha is not passed and
            // stays as it was.
            row[size_t(x) * 4 + 0] = 0;
            row[size_t(x) * 4 + 1] = line[x * 4 + 2];
            row[size_t(x) * 4 + 2] = line[x * 4 + 1];
            row[size_t(x) * 4 + 3] = line[x * 4 + 0];
        }
        // A row the suite refuses keeps its original colours, and the rows after it are still
        // converted.
        if (suite->convertToMonitorRGB(PA_COLOR_SPACE_RGB, row.data(), converted.width()) !=
            PA_NO_ERROR)
            continue;
        for (int x = 0; x < converted.width(); ++x) {
            line[x * 4 + 2] = row[size_t(x) * 4 + 1];
            line[x * 4 + 1] = row[size_t(x) * 4 + 2];
            line[x * 4 + 0] = row[size_t(x) * 4 + 3];
        }
    }
    return QPixmap::fromImage(converted);
}

PSGlobals::PSGlobals(const PluginContext& context) : context_(context) {}

PSGlobals::~PSGlobals() = default;

PSGlobals* PSGlobals::instance() {
    return static_cast<PSGlobals*>(Globals::instance());
}

QString PSGlobals::shortName() const {
    return QStringLiteral("zqv");
}

QString PSGlobals::noticeText() const {
    const char* line = context_.product ? context_.product->copyright : nullptr;
    return line ? QCoreApplication::translate("Globals", line) : QString();
}

QIcon PSGlobals::applicationIcon() const {
    // Read from the compiled-in resources on every call: no Qt object outlives a run.
    QIcon icon;
    for (const char* path :
         {":/Resources/zqv_16.png", ":/Resources/zqv_32.png", ":/Resources/zqv_48.png"}) {
        const QImage image(QString::fromLatin1(path));
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    }
    return icon;
}

DisplayServices* PSGlobals::displayServices() const {
    // One object serves every caller, and it looks up the run's suite again on each conversion.
    static PSDisplayServices services;
    return &services;
}

QString PSGlobals::helpContext(const char* shortName, const char* version) {
    QString v = QString::fromLatin1(version);
    const QStringList parts = v.split(QLatin1Char('.'));
    // Only a two-part version ending in zero is shortened: "8.0" gives "8", while "7.5" and
    // "8.0.1" stay whole.
    if (parts.size() == 2 && parts[1] == QLatin1String("0")) v = parts[0];
    return QString::fromLatin1(shortName) + v;
}
