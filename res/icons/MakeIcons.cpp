// Draws the program's icons and its completion sound into res/ (run by hand after a change:
// cmake --build --preset dev --target sitegarner_make_icons && build/dev/src/sitegarner_make_icons
// res). The pictures are committed, so the build itself needs no drawing step.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QLinearGradient>

namespace {

using Draw = std::function<void(QPainter&)>;  // draws into a 100 x 100 box

// The output folder. Save, SaveSplash and WritePing put it before their relative paths, so main
// has to set it before calling them.
QString g_root;

// Maps the 100 x 100 box that the pictures are drawn in to a square of size pixels. At 16 pixels
// one unit is 0.16 pixel, so a pen 5 units wide comes out 0.8 pixel wide, which is why pictures
// meant for small sizes use thick pens. A failed write is reported on stderr and the run goes on
// with the next picture.
void Save(const QString& path, int size, const Draw& draw) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without this fill, whatever the drawing leaves
    // uncovered would be noise instead of transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);
    draw(p);
    p.end();
    QString full = g_root + "/" + path;
    // Sections 0 to -2 are everything before the last "/", so "res/icons/tray/idle.png" gives
    // "res/icons/tray". mkpath makes missing parents too and succeeds when the folder already
    // exists.
    QDir().mkpath(full.section('/', 0, -2));
    if (!image.save(full))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(full));
}

// Round joins and caps keep thick outlines from growing spikes at sharp corners, such as the tip
// of the arrow. The width is in the painter's units, so it scales with the picture.
QPen Pen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The globe of the program icon, centred at (cx, cy) with radius r.
void Globe(QPainter& p, double cx, double cy, double r, bool lines = true) {
    // The bright centre sits up and to the left of the globe's own, as if lit from there. The
    // farthest point of the rim is about 1.53 r from it, so with a radius of 1.5 r the darkest
    // colour is reached just at the lower right edge.
    QRadialGradient g(cx - r * 0.35, cy - r * 0.4, r * 1.5);
    g.setColorAt(0, QColor("#8fd0ff"));
    g.setColorAt(0.55, QColor("#3b8fd8"));
    g.setColorAt(1, QColor("#1c5a9c"));
    p.setBrush(g);
    p.setPen(Pen(QColor("#174c82"), r * 0.07));
    p.drawEllipse(QPointF(cx, cy), r, r);
    // Without lines only the shaded ball and its rim are drawn, and the caller can add its own, as
    // FilePage does.
    if (!lines)
        return;
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(QColor(255, 255, 255, 150), r * 0.06));
    // The ellipse and the two axes stop at 0.97 r so that they end within the rim's outline.
    p.drawEllipse(QPointF(cx, cy), r * 0.45, r * 0.97);
    p.drawLine(QPointF(cx, cy - r * 0.97), QPointF(cx, cy + r * 0.97));
    p.drawLine(QPointF(cx - r * 0.97, cy), QPointF(cx + r * 0.97, cy));
    // Half a radius above or below the centre the circle is 0.87 r wide to each side, so 0.82 r
    // keeps these two lines inside it.
    p.drawLine(QPointF(cx - r * 0.82, cy - r * 0.5), QPointF(cx + r * 0.82, cy - r * 0.5));
    p.drawLine(QPointF(cx - r * 0.82, cy + r * 0.5), QPointF(cx + r * 0.82, cy + r * 0.5));
}

// The basket the site is gathered into.
void Basket(QPainter& p) {
    QPainterPath bowl;
    bowl.moveTo(10, 62);
    bowl.lineTo(90, 62);
    // Two mirrored curves meet at the lowest point (50, 95), and the second ends where the path
    // began, so the outline is complete without closeSubpath.
    bowl.cubicTo(88, 84, 74, 95, 50, 95);
    bowl.cubicTo(26, 95, 12, 84, 10, 62);
    QLinearGradient g(0, 62, 0, 95);
    g.setColorAt(0, QColor("#6cc04a"));
    g.setColorAt(1, QColor("#2f7d32"));
    p.setBrush(g);
    p.setPen(Pen(QColor("#1f5e22"), 4));
    p.drawPath(bowl);
    p.setPen(Pen(QColor(255, 255, 255, 110), 3.5));
    p.drawLine(QPointF(22, 72), QPointF(78, 72));
}

void DownArrow(QPainter& p, double cx, double top, double height, const QColor& fill) {
    // All proportions follow from the height. For AppIcon's height of 40 the head is 30 wide, the
    // shaft 13.2 wide, and the head starts halfway down.
    double w = height * 0.75;
    QPainterPath a;
    a.moveTo(cx - w * 0.22, top);
    a.lineTo(cx + w * 0.22, top);
    a.lineTo(cx + w * 0.22, top + height * 0.5);
    a.lineTo(cx + w * 0.5, top + height * 0.5);
    a.lineTo(cx, top + height);
    a.lineTo(cx - w * 0.5, top + height * 0.5);
    a.lineTo(cx - w * 0.22, top + height * 0.5);
    a.closeSubpath();
    p.setBrush(fill);
    // darker(160) divides the brightness by 1.6, so the outline suits whatever fill the caller
    // passes.
    p.setPen(Pen(fill.darker(160), 3));
    p.drawPath(a);
}

// The order of the calls is the layering. The arrow comes last and reaches from y = 30 to y = 70,
// over the globe and past the basket's rim at 62.
void AppIcon(QPainter& p) {
    Globe(p, 50, 38, 33);
    Basket(p);
    DownArrow(p, 50, 30, 40, QColor("#ffb74a"));
}

// The splash screen's background, 480 x 280 (the program's name and version are drawn on it
// at run time): a morning sky over a green field, the program's icon on the left.
void SaveSplash(const QString& path, double scale) {
    const double w = 480, h = 280;
    // Scale 2 gives 960 x 560 pixels for the "@2x" file; after p.scale the drawing below still
    // works in 480 x 280 units.
    QImage image(int(w * scale), int(h * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QRectF area(0, 0, w, h);

    // A morning sky over a green field: the colours of the program's icon.
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0.0, QColor(0x1f, 0x5f, 0xa8));
    // These two stops almost coincide, at about y = 174 and y = 176, so blue turns to green at a
    // sharp horizon instead of blending.
    sky.setColorAt(0.62, QColor(0x6f, 0xa8, 0xe0));
    sky.setColorAt(0.63, QColor(0x5d, 0xa5, 0x3a));
    sky.setColorAt(1.0, QColor(0x2f, 0x6e, 0x1f));
    p.fillRect(area, sky);

    // Morning light from the upper right, and the faint meridians and parallels of a globe.
    QRadialGradient glow(QPointF(w * 0.78, h * 0.3), h * 0.9);
    glow.setColorAt(0.0, QColor(255, 255, 255, 70));
    // Fading to the same white with no opacity leaves no visible edge where the glow ends, 252
    // units from its centre.
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(area, glow);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1.5));
    p.setBrush(Qt::NoBrush);
    // A circle 336 units across whose top lies at -98 and whose right side lies at about 586, so
    // the picture's edges cut it off.
    QRectF globe(w * 0.52, -h * 0.35, w * 0.7, w * 0.7);
    p.drawEllipse(globe);
    for (int i = 1; i < 4; ++i) {
        // Each step moves both sides in by an eighth of the width, 42 units, and keeps the full
        // height. The ellipses are 252, 168 and 84 wide, like meridians seen from the front.
        qreal inset = globe.width() * i / 8.0;
        p.drawEllipse(globe.adjusted(inset, 0, -inset, 0));
    }
    for (int i = 1; i < 6; ++i) {
        // Five lines, 56 units apart, which split the circle's height into sixths.
        qreal y = globe.top() + globe.height() * i / 6.0;
        p.drawLine(QPointF(globe.left(), y), QPointF(globe.right(), y));
    }

    // The field's rim.
    QPainterPath rim;
    // The rim starts at y = 176.4, where the sky gradient has just turned green, and waves across
    // to the right edge; the two bottom corners then close the area to be filled.
    rim.moveTo(0, h * 0.63);
    rim.cubicTo(w * 0.3, h * 0.58, w * 0.7, h * 0.68, w, h * 0.62);
    rim.lineTo(w, h);
    rim.lineTo(0, h);
    rim.closeSubpath();
    QLinearGradient field(0, h * 0.6, 0, h);
    field.setColorAt(0.0, QColor(0x7c, 0xc1, 0x4e));
    field.setColorAt(1.0, QColor(0x2c, 0x66, 0x1c));
    p.fillPath(rim, field);

    // The program's icon, 128 pixels wide at the left.
    p.save();
    // AppIcon's box lands between (28, 36) and (156, 164). The save and restore around it keep
    // this transform away from the border drawn next.
    p.translate(28, 36);
    p.scale(1.28, 1.28);
    AppIcon(p);
    p.restore();
    // A thin dark edge: the window has no frame of its own.
    p.setPen(QPen(QColor(0, 0, 0, 110), 1));
    p.setBrush(Qt::NoBrush);
    // A line one unit wide is centred on its path. Half a unit inwards, at scale 1, it covers
    // exactly the outermost pixels; on the edge itself half of it would be cut off.
    p.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    p.end();
    // Opaque, so the program loads it as it paints it, without a conversion.
    QString full = g_root + "/" + path;
    // Every pixel was painted over an opaque white fill, so dropping the alpha channel loses
    // nothing.
    if (!image.convertToFormat(QImage::Format_RGB32).save(full))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(full));
}

// A frame of the tray animation: the arrow travels from the globe into the basket.
Draw TrayFrame(int frame) {
    // frame is captured by value because the returned function runs after this call has ended.
    return [frame](QPainter& p) {
        Globe(p, 50, 38, 33);
        Basket(p);
        // With main's frames 0 to 5 the arrow's top goes from 8 to 43 and its tip from 46 to 81,
        // which is from above the basket's rim at 62 to well inside it.
        DownArrow(p, 50, 8 + frame * 7.0, 38, QColor("#ffb74a"));
    };
}

// The globe and the basket sit exactly where TrayFrame puts them, so nothing but the arrow changes
// between the idle picture and a frame.
void TrayIdle(QPainter& p) {
    Globe(p, 50, 38, 33);
    Basket(p);
}

// Toolbar pictures, drawn for 24 pixels.
void Go(QPainter& p) {
    QLinearGradient g(0, 8, 0, 92);
    g.setColorAt(0, QColor("#5fcf5a"));
    g.setColorAt(1, QColor("#23882a"));
    p.setBrush(g);
    p.setPen(Pen(QColor("#1a6420"), 5));
    p.drawEllipse(QPointF(50, 50), 42, 42);
    QPainterPath t;
    // The three corners average to (50, 50), so the triangle is balanced on the centre of the
    // disc. The white pen below rounds its corners.
    t.moveTo(38, 28);
    t.lineTo(74, 50);
    t.lineTo(38, 72);
    t.closeSubpath();
    p.setBrush(Qt::white);
    p.setPen(Pen(Qt::white, 5));
    p.drawPath(t);
}

void Stop(QPainter& p) {
    QPainterPath oct;
    for (int i = 0; i < 8; ++i) {
        // The corners are 45 degrees apart. Starting at 22.5 instead of 0 gives flat sides at the
        // top, bottom, left and right rather than points.
        double a = (22.5 + 45 * i) * M_PI / 180;
        QPointF pt(50 + 44 * std::cos(a), 50 + 44 * std::sin(a));
        if (i == 0)
            oct.moveTo(pt);
        else
            oct.lineTo(pt);
    }
    oct.closeSubpath();
    QLinearGradient g(0, 6, 0, 94);
    g.setColorAt(0, QColor("#f26b5b"));
    g.setColorAt(1, QColor("#b8231a"));
    p.setBrush(g);
    p.setPen(Pen(QColor("#8a1a12"), 5));
    p.drawPath(oct);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(32, 32, 36, 36), 4, 4);
}

void Options(QPainter& p) {
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // Sixteen steps of 22.5 degrees alternate between tooth tops at radius 45 and gaps at 34.
        // Each step is a run of 18 degrees, from -9 to 9 for the first and 13.5 to 31.5 for the
        // second, and the 4.5 degrees between them make the sloping side of a tooth.
        double a0 = (i * 180.0 / teeth - 9) * M_PI / 180;
        double a1 = (i * 180.0 / teeth + 9) * M_PI / 180;
        double r = i % 2 == 0 ? 45 : 34;
        QPointF p0(50 + r * std::cos(a0), 50 + r * std::sin(a0));
        QPointF p1(50 + r * std::cos(a1), 50 + r * std::sin(a1));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(50, 50), 14, 14);
    // Subtracting the circle makes a real hole: the background shows through it, and the pen
    // outlines its edge as well.
    gear = gear.subtracted(hole);
    QLinearGradient g(0, 5, 0, 95);
    g.setColorAt(0, QColor("#a4abb3"));
    g.setColorAt(1, QColor("#5d646c"));
    p.setBrush(g);
    p.setPen(Pen(QColor("#3f454b"), 4));
    p.drawPath(gear);
}

void Folder(QPainter& p) {
    QPainterPath back;
    back.moveTo(8, 24);
    back.lineTo(36, 24);
    back.lineTo(44, 32);
    back.lineTo(88, 32);
    back.lineTo(88, 84);
    back.lineTo(8, 84);
    back.closeSubpath();
    p.setBrush(QColor("#c9973a"));
    p.setPen(Pen(QColor("#8a6420"), 4));
    p.drawPath(back);
    QPainterPath front;
    // The front shares the back's bottom edge but leans right, up to x = 96 where the back ends at
    // 88, so the folder looks open. It is drawn second to cover the back, with the pen still set
    // from there.
    front.moveTo(20, 44);
    front.lineTo(96, 44);
    front.lineTo(84, 84);
    front.lineTo(8, 84);
    front.closeSubpath();
    QLinearGradient g(0, 44, 0, 84);
    g.setColorAt(0, QColor("#ffd97a"));
    g.setColorAt(1, QColor("#f0b43c"));
    p.setBrush(g);
    p.drawPath(front);
}

// An overload of the Save that writes files; this one only draws a disk. In main's table of tools
// the pointer type void (*)(QPainter&) selects it.
void Save(QPainter& p) {
    QPainterPath disk;
    disk.moveTo(12, 10);
    disk.lineTo(76, 10);
    disk.lineTo(90, 24);
    disk.lineTo(90, 90);
    disk.lineTo(12, 90);
    disk.closeSubpath();
    QLinearGradient g(0, 10, 0, 90);
    g.setColorAt(0, QColor("#5c8fd6"));
    g.setColorAt(1, QColor("#2d5ea8"));
    p.setBrush(g);
    p.setPen(Pen(QColor("#1f4580"), 4));
    p.drawPath(disk);
    p.setBrush(QColor("#eef3fa"));
    p.setPen(Pen(QColor("#1f4580"), 3));
    // The shutter, its slot and the label are painted over the body in this order, each covering
    // what lies beneath.
    p.drawRect(QRectF(26, 12, 44, 26));
    p.setBrush(QColor("#1f4580"));
    p.drawRect(QRectF(54, 16, 10, 18));
    p.setBrush(QColor("#ffffff"));
    p.drawRoundedRect(QRectF(24, 52, 54, 36), 3, 3);
    p.setPen(Pen(QColor("#9fb3cf"), 3));
    p.drawLine(QPointF(32, 63), QPointF(70, 63));
    p.drawLine(QPointF(32, 75), QPointF(70, 75));
}

void Wizard(QPainter& p) {
    QPainterPath funnel;
    funnel.moveTo(6, 12);
    funnel.lineTo(74, 12);
    funnel.lineTo(48, 48);
    funnel.lineTo(48, 80);
    funnel.lineTo(32, 90);
    funnel.lineTo(32, 48);
    funnel.closeSubpath();
    QLinearGradient g(0, 12, 0, 90);
    g.setColorAt(0, QColor("#9a7fd6"));
    g.setColorAt(1, QColor("#5b3fa6"));
    p.setBrush(g);
    p.setPen(Pen(QColor("#3f2a7a"), 4));
    p.drawPath(funnel);
    // The sparkle of the wizard.
    p.setPen(Pen(QColor("#e8a317"), 6));
    // The four strokes all cross at (80, 58). The diagonals are shorter and thinner than the
    // upright and level ones, which gives the star its long points.
    p.drawLine(QPointF(80, 42), QPointF(80, 74));
    p.drawLine(QPointF(64, 58), QPointF(96, 58));
    p.setPen(Pen(QColor("#e8a317"), 4));
    p.drawLine(QPointF(70, 48), QPointF(90, 68));
    p.drawLine(QPointF(90, 48), QPointF(70, 68));
}

void Exclude(QPainter& p) {
    p.setBrush(QColor("#ffffff"));
    p.setPen(Pen(QColor("#c62828"), 12));
    p.drawEllipse(QPointF(50, 50), 38, 38);
    // The bar's ends lie 36.8 units from the centre, just short of the ring's radius of 38, so its
    // round caps merge into the ring.
    p.drawLine(QPointF(24, 76), QPointF(76, 24));
}

// The filter tree's pictures (16 pixels): a funnel, filled gold while its filter is selected.
Draw Funnel(bool selected) {
    // Selection changes the colours and not the shape, so the picture does not shift when a filter
    // is selected.
    return [selected](QPainter& p) {
        QPainterPath funnel;
        funnel.moveTo(8, 14);
        funnel.lineTo(92, 14);
        funnel.lineTo(60, 52);
        funnel.lineTo(60, 84);
        funnel.lineTo(40, 96);
        funnel.lineTo(40, 52);
        funnel.closeSubpath();
        QLinearGradient g(0, 14, 0, 96);
        g.setColorAt(0, QColor(selected ? "#ffd54f" : "#7fb2e8"));
        g.setColorAt(1, QColor(selected ? "#e09a00" : "#2c6db3"));
        p.setBrush(g);
        p.setPen(Pen(QColor(selected ? "#8a5a00" : "#1d4a7a"), 7));
        p.drawPath(funnel);
    };
}

// Small file pictures (16 pixels): a sheet with a folded corner and a mark of its kind.
void Sheet(QPainter& p) {
    QPainterPath s;
    s.moveTo(18, 4);
    s.lineTo(62, 4);
    s.lineTo(84, 26);
    s.lineTo(84, 96);
    s.lineTo(18, 96);
    s.closeSubpath();
    p.setBrush(QColor("#fbfbfb"));
    p.setPen(Pen(QColor("#7a7f85"), 5));
    p.drawPath(s);
    QPainterPath fold;
    // The path stays open. Its fill still closes along the diagonal, while the line there is the
    // sheet's own outline, drawn just before.
    fold.moveTo(62, 4);
    fold.lineTo(62, 26);
    fold.lineTo(84, 26);
    p.setBrush(QColor("#d9dcdf"));
    p.drawPath(fold);
}

void FilePage(QPainter& p) {
    Sheet(p);
    // The globe's own lines would be 24 * 0.06 = 1.44 units wide here, about a quarter of a pixel
    // at 16 pixels. They are left out, and two thicker ones follow.
    Globe(p, 51, 62, 24, false);
    p.setPen(Pen(QColor(255, 255, 255, 190), 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(51, 62), 11, 23);
    p.drawLine(QPointF(28, 62), QPointF(74, 62));
}

void FileImage(QPainter& p) {
    Sheet(p);
    // Sheet leaves its grey pen set; without this the sky, the hill and the sun would get its
    // outline.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#8fc9ef"));
    p.drawRect(QRectF(27, 38, 48, 46));
    QPainterPath hill;
    // The hill's base runs from 27 to 75 at y = 84, exactly the bottom edge of the sky's
    // rectangle.
    hill.moveTo(27, 84);
    hill.lineTo(45, 58);
    hill.lineTo(58, 74);
    hill.lineTo(65, 66);
    hill.lineTo(75, 84);
    hill.closeSubpath();
    p.setBrush(QColor("#3f9b3a"));
    p.drawPath(hill);
    p.setBrush(QColor("#f7c531"));
    p.drawEllipse(QPointF(64, 48), 6, 6);
}

void FileText(QPainter& p) {
    Sheet(p);
    p.setPen(Pen(QColor("#8a9099"), 6));
    for (int y = 40; y <= 84; y += 14)
        p.drawLine(QPointF(30, y), QPointF(y == 84 ? 56 : 72, y));
}

void FileCode(QPainter& p) {
    Sheet(p);
    p.setPen(Pen(QColor("#b25c1f"), 7));
    p.setBrush(Qt::NoBrush);
    // The two brackets mirror each other about x = 51, the middle of the sheet, which spans 18 to
    // 84.
    QPolygonF left({QPointF(42, 44), QPointF(28, 62), QPointF(42, 80)});
    QPolygonF right({QPointF(60, 44), QPointF(74, 62), QPointF(60, 80)});
    p.drawPolyline(left);
    p.drawPolyline(right);
}

void FileBinary(QPainter& p) {
    Sheet(p);
    p.setPen(Pen(QColor("#6d7278"), 5));
    p.setBrush(QColor("#c8ccd1"));
    p.drawRoundedRect(QRectF(32, 44, 38, 40), 4, 4);
    p.drawLine(QPointF(51, 44), QPointF(51, 84));
}

// Overlays, drawn into the lower left quarter-and-a-bit of a 16-pixel picture.
Draw Badge(const QColor& fill, int kind) {
    // kind picks the mark: 0 a tick, 1 a cross, any other value a bar. The disc covers 3 to 53
    // across and 47 to 97 down, the white ring sets it off from the picture below, and the rest
    // stays transparent.
    return [fill, kind](QPainter& p) {
        p.setBrush(fill);
        p.setPen(Pen(Qt::white, 5));
        p.drawEllipse(QPointF(28, 72), 25, 25);
        p.setPen(Pen(Qt::white, 9));
        if (kind == 0) {
            p.drawPolyline(QPolygonF({QPointF(16, 73), QPointF(25, 83), QPointF(41, 61)}));
        } else if (kind == 1) {
            p.drawLine(QPointF(18, 62), QPointF(38, 82));
            p.drawLine(QPointF(38, 62), QPointF(18, 82));
        } else {
            p.drawLine(QPointF(16, 72), QPointF(40, 72));
        }
    };
}

// A short two-tone chime: 16-bit mono PCM at 44.1 kHz.
void WritePing(const QString& path) {
    const int rate = 44100;
    // 0.45 seconds, or 19845 samples. Multiplying before dividing keeps the integer result exact.
    const int count = rate * 45 / 100;
    std::vector<std::int16_t> samples(count);
    for (int i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / rate;
        // The second tone is silent for the first 0.09 seconds, then starts at full strength and
        // fades from there, overlapping the end of the first.
        double second = t > 0.09 ? std::exp(-(t - 0.09) * 9) * std::sin(2 * M_PI * 1568 * t) : 0;
        // The two parts can reach at most 0.45 + 0.35 = 0.8 together, so the sample stays below
        // 26214 and cannot overflow 16 bits. Raising either factor needs that sum kept to 1 or
        // less.
        double v = 0.45 * std::exp(-t * 10) * std::sin(2 * M_PI * 1175 * t) + 0.35 * second;
        // The volume rises over the first 4 milliseconds, which softens the onset.
        double attack = std::min(1.0, t / 0.004);
        samples[i] = static_cast<std::int16_t>(v * attack * 32767);
    }
    QDir().mkpath(g_root + "/" + path.section('/', 0, -2));
    QFile f(g_root + "/" + path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    // These write a value's bytes as they lie in memory. RIFF stores the lowest byte first, so the
    // header relies on running on a little-endian machine.
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    std::uint32_t bytes = static_cast<std::uint32_t>(count * 2);
    f.write("RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 36 bytes of remaining header and
    // 39690 of samples give 39726.
    u32(36 + bytes);
    f.write("WAVEfmt ");
    // The format block is 16 bytes in a fixed order: PCM, one channel, the sample rate, bytes per
    // second, bytes per sample frame and bits per sample. A change to stereo or another depth must
    // alter several of these together.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data");
    u32(bytes);
    f.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform plugin while QGuiApplication is built, so this must come first. With
    // "offscreen" the tool runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    g_root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("res");

    // One arg call replaces both "%1" markers, so 48 gives "icons/hicolor/48x48/sitegarner.png".
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        Save(QString("icons/hicolor/%1x%1/sitegarner.png").arg(size), size, AppIcon);
    for (int frame = 0; frame < 6; ++frame) {
        Save(QString("icons/tray/frame%1.png").arg(frame), 22, TrayFrame(frame));
        // Qt looks for the "@2x" suffix on high-density screens. Such a file holds the same
        // drawing at twice the pixels, not an enlarged copy.
        Save(QString("icons/tray/frame%1@2x.png").arg(frame), 44, TrayFrame(frame));
    }
    Save("icons/tray/idle.png", 22, TrayIdle);
    Save("icons/tray/idle@2x.png", 44, TrayIdle);

    // The first member becomes the file name, so renaming an entry renames the picture that the
    // program has to load.
    const std::pair<const char*, void (*)(QPainter&)> tools[] = {
        {"go", Go},     {"stop", Stop},     {"options", Options}, {"open", Folder},
        {"save", Save}, {"wizard", Wizard}, {"exclude", Exclude},
    };
    for (const auto& [name, draw] : tools) {
        Save(QString("icons/actions/%1.png").arg(name), 24, draw);
        Save(QString("icons/actions/%1@2x.png").arg(name), 48, draw);
    }

    const std::pair<const char*, void (*)(QPainter&)> files[] = {
        {"page", FilePage}, {"image", FileImage},   {"text", FileText},
        {"code", FileCode}, {"binary", FileBinary},
    };
    for (const auto& [name, draw] : files) {
        Save(QString("icons/files/%1.png").arg(name), 16, draw);
        Save(QString("icons/files/%1@2x.png").arg(name), 32, draw);
    }
    for (bool selected : {false, true}) {
        QString name = selected ? "filter-selected" : "filter";
        Save(QString("icons/filters/%1.png").arg(name), 16, Funnel(selected));
        Save(QString("icons/filters/%1@2x.png").arg(name), 32, Funnel(selected));
    }
    // Badge returns a function with captured values, which cannot become a plain function pointer,
    // so this table holds Draw objects.
    const std::pair<const char*, Draw> overlays[] = {
        {"complete", Badge(QColor("#2e9d3a"), 0)},
        {"failed", Badge(QColor("#d32f2f"), 1)},
        {"skipped", Badge(QColor("#8d949b"), 2)},
    };
    for (const auto& [name, draw] : overlays) {
        Save(QString("icons/overlays/%1.png").arg(name), 16, draw);
        Save(QString("icons/overlays/%1@2x.png").arg(name), 32, draw);
    }
    // SaveSplash makes no folder of its own; it relies on the Save calls above having created
    // "icons".
    SaveSplash("icons/splash.png", 1);
    SaveSplash("icons/splash@2x.png", 2);
    WritePing("sounds/ping.wav");
    return 0;
}
