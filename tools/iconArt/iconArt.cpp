// Draws the plug-in's icon artwork into PNG files: iconArt OUTPUT_FOLDER.
//
// The artwork is flat and mid-grey on purpose: the glowing-icon builder brightens it and adds a
// halo at run time. Every icon is drawn with vector paths on a 24-unit grid scaled to its
// size, with no fonts, so the same build of Qt always makes the same bytes.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// kInk is the default colour of every stroke and fill; kPaper, 40 levels darker, sets secondary
// parts back, such as a folder's rear or the lower of two panels.
const QColor kInk(150, 150, 150);
const QColor kPaper(110, 110, 110);

// Each call sets both pen and brush before drawing, so no call inherits state from the one before;
// fill draws with no pen, so a filled shape covers exactly its path, while stroke uses round caps
// and joins of the given width.
struct Canvas {
    QPainter& p;
    void stroke(const QPainterPath& path, double width = 2.0, QColor color = kInk) {
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    void fill(const QPainterPath& path, QColor color = kInk) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(path);
    }
};

// A radius of zero or less gives square corners.
QPainterPath rect(double x, double y, double w, double h, double radius = 0) {
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(x, y, w, h, radius, radius);
    else
        path.addRect(x, y, w, h);
    return path;
}

QPainterPath ellipse(double cx, double cy, double r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    QPainterPath path;
    // The first point starts the subpath and each later one adds a line to it; closed joins the
    // last point back to the first, and an empty list gives an empty path.
    bool first = true;
    for (const QPointF& pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    if (closed) path.closeSubpath();
    return path;
}

// An open arc around (cx, cy) from `start` sweeping `sweep` degrees (counter-clockwise).
QPainterPath arc(double cx, double cy, double r, double start, double sweep) {
    QPainterPath path;
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    // Moving to the arc's start first means arcTo draws no joining line from anywhere else. Angles
    // follow QPainterPath: 0 at three o'clock, positive turning counter-clockwise on screen, so a
    // negative sweep runs clockwise.
    path.arcMoveTo(box, start);
    path.arcTo(box, start, sweep);
    return path;
}

// A filled arrow head at `tip`, pointing along `angleDegrees` (0 = right, 90 = up).
QPainterPath arrowHead(QPointF tip, double angleDegrees, double size) {
    // The head is size long and 1.2 × size wide; back runs against the heading with its y flipped
    // because y grows downward. For 180 (left) at (12.5, 4) with size 6, back is (6, 0) and side
    // (0, −3.6), giving corners (12.5, 4), (18.5, 0.4) and (18.5, 7.6).
    const double a = angleDegrees * M_PI / 180.0;
    const QPointF back(-std::cos(a) * size, std::sin(a) * size);
    const QPointF side(std::sin(a) * size * 0.6, std::cos(a) * size * 0.6);
    return polyline({tip, tip + back + side, tip + back - side}, true);
}

void questionMark(Canvas& c, double cx, double top, double scale, QColor color) {
    // The hook runs clockwise from 160° through 250° and so ends at −90°, straight below its
    // centre at top + 6·scale; the line then drops to top + 8.5·scale, and the dot sits at top +
    // 12·scale.
    QPainterPath hook = arc(cx, top + 3 * scale, 3 * scale, 160, -250);
    hook.lineTo(cx, top + 8.5 * scale);
    c.stroke(hook, 2.2 * scale, color);
    c.fill(ellipse(cx, top + 12 * scale, 1.3 * scale), color);
}

void magnifier(Canvas& c) {
    // The lens is centred at (10, 10), so the zoom and search icons centre their marks there; the
    // thick handle starts just past the rim and its round cap merges with it.
    c.stroke(ellipse(10, 10, 6.5), 2.2);
    c.stroke(polyline({{15, 15}, {21, 21}}), 3.2);
}

using Drawing = std::function<void(Canvas&)>;

struct Icon {
    // The file name, written into the output folder.
    const char* name;
    // The edge in pixels; draw always works on the 24-unit grid and write scales it to this.
    int size;
    Drawing draw;
};

const std::vector<Icon>& icons() {
    // Built once on first call; the order here is the order in which main writes the files.
    static const std::vector<Icon> all = {
        {"help_24.png", 24,
         [](Canvas& c) {
             c.stroke(ellipse(12, 12, 9.5), 1.8);
             questionMark(c, 12, 5, 1.0, kInk);
         }},
        {"windowList.png", 24,
         [](Canvas& c) {
             for (int i = 0; i < 3; ++i) {
                 // Each window sits 4 units lower and further right and is drawn after the one
                 // before, so its kPaper fill hides the earlier frames beneath; the 2.5-unit ink
                 // strip is its title bar.
                 const double o = i * 4.0;
                 c.fill(rect(3 + o, 3 + o, 12, 10, 1), kPaper);
                 c.stroke(rect(3 + o, 3 + o, 12, 10, 1), 1.4);
                 c.fill(rect(3 + o, 3 + o, 12, 2.5), kInk);
             }
         }},
        {"open_24.png", 24,
         [](Canvas& c) {
             // The rear with its tab goes first in kPaper, so the ink front flap drawn next
             // overlaps it.
             c.fill(polyline({{2, 6}, {9, 6}, {11, 8}, {20, 8}, {20, 19}, {2, 19}}, true), kPaper);
             c.fill(polyline({{5, 11}, {23, 11}, {20, 19}, {2, 19}}, true));
         }},
        {"savas_24.png", 24,
         [](Canvas& c) {
             // The cut corner from (18, 3) to (21, 6) shapes the body; two panels are set in it in
             // kPaper, and the small ink bar sits inside the upper one.
             c.fill(polyline({{3, 3}, {18, 3}, {21, 6}, {21, 21}, {3, 21}}, true));
             c.fill(rect(7, 3, 9, 6), kPaper);
             c.fill(rect(6, 13, 12, 8, 1), kPaper);
             c.fill(rect(13, 4, 2, 4));
         }},
        {"undo_24.png", 24,
         [](Canvas& c) {
             // Redo is undo mirrored about x = 12: centre 13 becomes 11, start 150° becomes 30°
             // with the sweep's sign flipped, tip x 3.5 becomes 20.5, and head angle 250° becomes
             // 180° − 250°, that is 290°.
             c.stroke(arc(13, 14, 7, 150, -210), 2.6);
             c.fill(arrowHead({3.5, 12.5}, 250, 6));
         }},
        {"redo_24.png", 24,
         [](Canvas& c) {
             c.stroke(arc(11, 14, 7, 30, 210), 2.6);
             c.fill(arrowHead({20.5, 12.5}, 290, 6));
         }},
        {"reset.png", 24,
         [](Canvas& c) {
             // The arc covers 290° from 100°, leaving a 70° gap to the upper right; the head sits
             // in that gap beside the arc's start, pointing left toward it.
             c.stroke(arc(12, 12, 8, 100, 290), 2.6);
             c.fill(arrowHead({12.5, 4}, 180, 6));
         }},
        {"apps_24.png", 24,
         [](Canvas& c) {
             c.stroke(rect(3, 3, 18, 18, 3), 1.8);
             c.stroke(polyline({{7, 12.5}, {10.5, 16}, {17, 8}}), 3.0);
         }},
        {"1to1.png", 24,
         [](Canvas& c) {
             c.stroke(polyline({{4, 8}, {6.5, 6}, {6.5, 18}}), 2.4);
             c.stroke(polyline({{15, 8}, {17.5, 6}, {17.5, 18}}), 2.4);
             c.fill(ellipse(12, 9.5, 1.4));
             c.fill(ellipse(12, 15, 1.4));
         }},
        {"zoomi_24.png", 24,
         [](Canvas& c) {
             magnifier(c);
             // The cross is 7 units each way, centred on the lens; zoom out keeps only its
             // horizontal bar.
             c.stroke(polyline({{6.5, 10}, {13.5, 10}}), 2.0);
             c.stroke(polyline({{10, 6.5}, {10, 13.5}}), 2.0);
         }},
        {"zoomo_24.png", 24,
         [](Canvas& c) {
             magnifier(c);
             c.stroke(polyline({{6.5, 10}, {13.5, 10}}), 2.0);
         }},
        {"srch_24.png", 24,
         [](Canvas& c) {
             magnifier(c);
             c.stroke(rect(7, 7, 6, 6), 1.2, kPaper);
         }},
        {"fitImage.png", 24,
         [](Canvas& c) {
             // An inner frame in kPaper, surrounded by four corner brackets at the grid's edges.
             c.stroke(rect(7, 8, 10, 8), 1.4, kPaper);
             c.stroke(polyline({{2, 7}, {2, 2}, {7, 2}}), 2.0);
             c.stroke(polyline({{17, 2}, {22, 2}, {22, 7}}), 2.0);
             c.stroke(polyline({{22, 17}, {22, 22}, {17, 22}}), 2.0);
             c.stroke(polyline({{7, 22}, {2, 22}, {2, 17}}), 2.0);
         }},
        {"compareGrid.png", 24,
         [](Canvas& c) {
             c.fill(rect(2, 6, 9, 12, 1), kPaper);
             c.fill(rect(13, 6, 9, 12, 1));
         }},
        {"compareSplitH.png", 24,
         [](Canvas& c) {
             c.fill(rect(3, 4, 18, 8), kPaper);
             c.fill(rect(3, 12, 18, 8));
             c.stroke(rect(3, 4, 18, 16), 1.2);
         }},
        {"compareSplit.png", 24,
         [](Canvas& c) {
             c.fill(rect(3, 4, 9, 16), kPaper);
             c.fill(rect(12, 4, 9, 16));
             c.stroke(rect(3, 4, 18, 16), 1.2);
         }},
        {"compareCycle.png", 24,
         [](Canvas& c) {
             c.fill(rect(2, 3, 11, 9, 1), kPaper);
             c.fill(rect(11, 12, 11, 9, 1));
             // The two arcs lie opposite each other, 180° apart, around the overlapping panels.
             c.stroke(arc(12, 12, 8, 20, 70), 1.8);
             c.stroke(arc(12, 12, 8, 200, 70), 1.8);
         }},
        {"createPreset.png", 24,
         [](Canvas& c) {
             c.fill(polyline({{4, 2}, {14, 2}, {19, 7}, {19, 22}, {4, 22}}, true), kPaper);
             c.stroke(polyline({{11.5, 8}, {11.5, 18}}), 2.6);
             c.stroke(polyline({{6.5, 13}, {16.5, 13}}), 2.6);
         }},
        {"wrap.png", 24,
         [](Canvas& c) {
             c.stroke(polyline({{3, 6}, {21, 6}}), 2.0);
             QPainterPath turn = polyline({{3, 12}, {18, 12}});
             // The half circle is 7 units across, turning clockwise from its top at (17.5, 12)
             // down to (17.5, 19); the return line stops at x 12, and the 4.5-unit head, tip at 9,
             // reaches back to 13.5 and overlaps it.
             turn.arcTo(QRectF(14, 12, 7, 7), 90, -180);
             turn.lineTo(12, 19);
             c.stroke(turn, 2.0);
             c.fill(arrowHead({9, 19}, 180, 4.5));
         }},
        {"color_16x16.png", 16,
         [](Canvas& c) {
             const QColor quarters[4] = {
                 {200, 70, 60}, {220, 190, 60}, {70, 170, 80}, {70, 110, 210}};
             for (int i = 0; i < 4; ++i) {
                 QPainterPath slice;
                 slice.moveTo(12, 12);
                 // Slice i spans 90·i to 90·(i + 1) degrees counter-clockwise from three o'clock,
                 // so the first colour fills the upper right quarter; this icon is 16 pixels,
                 // drawn at scale 2/3.
                 slice.arcTo(QRectF(2, 2, 20, 20), 90 * i, 90);
                 slice.closeSubpath();
                 c.fill(slice, quarters[i]);
             }
         }},
        {"sinfo_32.png", 32,
         [](Canvas& c) {
             c.fill(ellipse(12, 12, 10.5), QColor(60, 110, 170));
             c.fill(ellipse(12, 6.5, 1.6), Qt::white);
             c.fill(rect(10.6, 9.5, 2.8, 9, 0.8), Qt::white);
         }},
        {"cancl_32.png", 32,
         [](Canvas& c) {
             QPainterPath triangle = polyline({{12, 1.5}, {23, 21.5}, {1, 21.5}}, true);
             // The pen is set here as well as the brush, which Canvas::fill cannot do, so the
             // 1.5-wide round join softens the triangle's points.
             c.p.setPen(
                 QPen(QColor(200, 160, 40), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             c.p.setBrush(QColor(200, 160, 40));
             c.p.drawPath(triangle);
             c.fill(rect(10.7, 7, 2.6, 8.5, 0.8), QColor(40, 40, 40));
             c.fill(ellipse(12, 18.3, 1.5), QColor(40, 40, 40));
         }},
        {"stop_32.png", 32,
         [](Canvas& c) {
             QPainterPath octagon;
             for (int i = 0; i < 8; ++i) {
                 // Vertices at 22.5° + 45°·i put flat edges at the top, bottom and sides; the
                 // ternary starts the path on the first vertex and adds lines for the rest.
                 const double a = (22.5 + 45 * i) * M_PI / 180;
                 const QPointF pt(12 + 10.8 * std::cos(a), 12 + 10.8 * std::sin(a));
                 i == 0 ? octagon.moveTo(pt) : octagon.lineTo(pt);
             }
             octagon.closeSubpath();
             c.fill(octagon, QColor(180, 50, 45));
             c.stroke(polyline({{8, 8}, {16, 16}}), 3.0, Qt::white);
             c.stroke(polyline({{16, 8}, {8, 16}}), 3.0, Qt::white);
         }},
        {"help_32.png", 32,
         [](Canvas& c) {
             c.fill(ellipse(12, 12, 10.5), QColor(60, 110, 170));
             questionMark(c, 12, 5, 1.0, Qt::white);
         }},
    };
    return all;
}

// The application's mark: a lens with its aperture blades and a glint.
void drawMark(Canvas& c) {
    // The blades use plain sine and cosine on a y-down grid, so angles grow clockwise here, unlike
    // in the arc helper.
    c.fill(ellipse(12, 12, 11), QColor(45, 50, 58));
    c.stroke(ellipse(12, 12, 9.5), 1.4, QColor(150, 170, 190));
    for (int i = 0; i < 6; ++i) {
        const double a = i * 60 * M_PI / 180;
        const QPointF outer(12 + 9 * std::cos(a), 12 + 9 * std::sin(a));
        // Each blade runs from the rim at 60°·i to a point 4 from the centre turned 1.2 radians
        // further, so all six lines lean the same way around the pupil.
        const QPointF inner(12 + 4 * std::cos(a + 1.2), 12 + 4 * std::sin(a + 1.2));
        c.stroke(polyline({outer, inner}), 1.2, QColor(120, 140, 165));
    }
    c.fill(ellipse(12, 12, 3.2), QColor(129, 151, 165));
    c.fill(ellipse(9, 8, 1.6), QColor(235, 240, 245));
}

bool write(const QString& folder, const char* name, int size, const Drawing& draw) {
    // The transparent fill keeps every part no shape covers clear.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 24-unit grid fits any size: 16 pixels scale by 2/3, 32 by 4/3 and 48 by 2.
        painter.scale(size / 24.0, size / 24.0);
        Canvas canvas{painter};
        draw(canvas);
    }
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
    // A failed save is reported and returns false; main keeps writing the rest.
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "iconArt: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit 2 means a bad call or an output folder that cannot be made, 1 that at least one file
    // failed, 0 that every file was written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: iconArt OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // mkpath makes missing parents too and succeeds on a folder that already exists.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "iconArt: cannot make %s\n", argv[1]);
        return 2;
    }
    bool ok = true;
    // write comes before && ok so every icon is still tried after a failure; ok && write would
    // skip the rest once one had failed.
    for (const Icon& icon : icons()) ok = write(folder, icon.name, icon.size, icon.draw) && ok;
    // The mark is written at three sizes, each file named from its size, such as zqv_32.png.
    for (int size : {16, 32, 48}) {
        const QByteArray name = "zqv_" + QByteArray::number(size) + ".png";
        ok = write(folder, name.constData(), size, drawMark) && ok;
    }
    return ok ? 0 : 1;
}
