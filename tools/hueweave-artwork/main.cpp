// hueweave-artwork: draws the program's pictures (floating window, picture
// buttons, settings dialog) and writes them as SVG files named after their
// resource ids. Texts become outlines, so the pictures look the same on a
// machine without Japanese fonts. Run by scripts/make-artwork; the output is
// committed under windows/resources/pictures.
#include "hwversion.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QtMath>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Both folders are set by main before the first Write and are only read after that.
QString g_outDir;
// Stays empty when the tool gets no second folder, and Write then makes no PNG previews.
QString g_previewDir;

enum class Lang { En, Ja };

// Runs draw on an SVG generator, rewrites the size in the finished file's head and, if asked,
// renders that file back to PNG. The draw callback runs exactly once, before Write returns, so
// callers may let it capture their locals by reference.
void Write(const QString& name, QSize size, const std::function<void(QPainter&)>& draw)
{
    QSvgGenerator gen;
    gen.setFileName(g_outDir + "/" + name + ".svg");
    gen.setSize(size);
    // A view box equal to the size makes one drawing unit one pixel, so the coordinates in the
    // drawing functions are pixels of the final picture.
    gen.setViewBox(QRect(QPoint(0, 0), size));
    gen.setResolution(96);
    gen.setTitle(name);
    QPainter p(&gen);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // The generator completes its file only when the painter ends, so this must come before the
    // file is read back and patched below.
    p.end();
    // The generator states the size in millimetres; the program and any
    // viewer should see the picture's pixel size instead.
    QFile file(gen.fileName());
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray svg = file.readAll();
        file.close();
        const QByteArray head = "<svg width=\"" + QByteArray::number(size.width()) +
                                "px\" height=\"" + QByteArray::number(size.height()) + "px\"";
        // Replaces everything from the svg tag's width up to the end of that line, which takes in
        // the height as well. A 70 by 70 picture gets width 70px and height 70px. If the tag or
        // the line end is not found, the head stays as it was.
        const qsizetype from = svg.indexOf("<svg width=");
        const qsizetype to = svg.indexOf('\n', from);
        if (from >= 0 && to > from) {
            svg.replace(from, to - from, head);
        }
        svg.replace("<desc>Generated with Qt</desc>\n", "");
        // Truncate matters because the patched text can be shorter than what the generator wrote,
        // and old bytes would otherwise remain at the end.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(svg);
            file.close();
        }
    }
    if (!g_previewDir.isEmpty()) {
        // What the program will show: the SVG as the renderer reads it back.
        QSvgRenderer renderer(gen.fileName());
        // The renderer fills the whole image, so a 70 by 70 picture gives a 70 pixel PNG and a 140
        // pixel one marked @2x.
        for (int scale : {1, 2}) {
            QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised memory, and the pictures need not cover their whole
            // area, so it has to be cleared first.
            image.fill(Qt::transparent);
            QPainter ip(&image);
            renderer.render(&ip);
            ip.end();
            image.save(g_previewDir + "/" + name + (scale == 2 ? "@2x" : "") + ".png");
        }
    }
    std::printf("%s.svg\n", name.toUtf8().constData());
}

// Both families must be installed where the tool runs, otherwise Qt substitutes another font and
// the outlines change.
QFont Font(Lang lang, double pixelSize, bool bold)
{
    QFont f(lang == Lang::Ja ? "Noto Sans CJK JP" : "DejaVu Sans");
    // Qt takes whole pixels only and lround rounds halves up, so 11.5 becomes 12, 12.5 becomes 13
    // and 13.5 becomes 14. Fractions passed by callers therefore do not survive.
    f.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    f.setBold(bold);
    // Without hinting the glyph shapes are not bent to a pixel grid, which suits outlines that are
    // shown at several scales.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Text as an outline. align: -1 left, 0 centre, 1 right of x; y is the baseline.
void Text(QPainter& p, const QString& text, const QFont& font, double x, double y, int align,
          const QColor& colour)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    double dx = x;
    if (align == 0) {
        // Centres the inked box rather than the advance width, so the left bearing is taken out
        // too. With x 35, a box starting at 1 and 30 wide, dx is 19 and the ink runs from 20 to
        // 50. Left-aligned text keeps its bearing and starts at x itself.
        dx = x - box.width() / 2 - box.left();
    } else if (align > 0) {
        dx = x - box.right();
    }
    // The save and restore undo the translation, pen and brush, so callers can go on drawing with
    // their own settings after a text.
    p.save();
    p.translate(dx, y);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
    p.restore();
}

// How a dichromat of each kind sees a colour: the full-severity simulation
// matrices of Machado, Oliveira and Fernandes (2009) in linear sRGB.
const double kSim[3][3][3] = {
    {{0.152286, 1.052583, -0.204868},
     {0.114503, 0.786281, 0.099216},
     {-0.003882, -0.048116, 1.051998}},
    {{0.367322, 0.860646, -0.227968},
     {0.280085, 0.672501, 0.047413},
     {-0.011820, 0.042940, 0.968881}},
    {{1.255528, -0.076749, -0.178779},
     {-0.078411, 0.930809, 0.147602},
     {0.004733, 0.691367, 0.303900}},
};

// The sRGB curve from an encoded value to linear light, both 0 to 1; 0.5 becomes about 0.214.
// Encode is its inverse.
double Decode(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Encode(double v)
{
    // The matrices can leave the range: pure red under type 0 gives a blue of -0.003882, which
    // becomes 0 here.
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Decodes to linear light, multiplies by the type's matrix and encodes again. The matrices hold
// only in linear light, so they must not be applied to the encoded channels. Each row sums to
// about 1, which keeps greys and white neutral.
QColor Seen(int type, const QColor& c)
{
    // Type 3, Original, has no matrix in kSim; returning here also keeps the index within the
    // table.
    if (type > 2) {
        return c;
    }
    const double in[3] = {Decode(c.redF()), Decode(c.greenF()), Decode(c.blueF())};
    double out[3];
    for (int r = 0; r < 3; ++r) {
        out[r] = kSim[type][r][0] * in[0] + kSim[type][r][1] * in[1] + kSim[type][r][2] * in[2];
    }
    return QColor::fromRgbF(static_cast<float>(Encode(out[0])), static_cast<float>(Encode(out[1])),
                            static_cast<float>(Encode(out[2])));
}

// The small colour chart every type button shows: a wheel of eight hues as
// that type sees them, so protan and deutan turn blue-yellow and tritan
// red-cyan, and Original keeps every hue.
void Wheel(QPainter& p, int type, QPointF centre, double radius, double hole)
{
    const QColor hues[8] = {QColor(230, 30, 40),  QColor(245, 140, 20), QColor(250, 220, 30),
                            QColor(120, 200, 40), QColor(20, 160, 80),  QColor(20, 180, 220),
                            QColor(40, 80, 220),  QColor(170, 50, 190)};
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    for (int i = 0; i < 8; ++i) {
        QPainterPath seg;
        seg.moveTo(centre);
        // Qt counts angles anticlockwise from three o'clock, so the first slice starts at twelve
        // and the negative sweep goes clockwise. Slice 2, the yellow one, starts at 0 degrees.
        seg.arcTo(box, 90 - i * 45.0, -45.0);
        seg.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Seen(type, hues[i]));
        p.drawPath(seg);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 70), 0.8));
    p.drawEllipse(box);
    if (hole > 0) {
        p.setPen(QPen(QColor(0, 0, 0, 50), 0.8));
        p.setBrush(QColor(250, 250, 250));
        p.drawEllipse(centre, hole, hole);
    }
}

enum State { Normal, Pressed, Hover, Focus };

// The type indexes the label tables and must be 0 to 3, in the order protan, deutan, tritan,
// original. Focus is the Normal button with a dashed frame added on top.
void TypeButton(QPainter& p, int type, State state, Lang lang)
{
    // The inset leaves room for the border, whose pen is centred on the edge: the widest, 2.6,
    // reaches 1.3 outwards to 0.2 and so stays inside the 70 pixel picture.
    const QRectF tile(1.5, 1.5, 67, 67);
    QLinearGradient g(0, 0, 0, 70);
    QColor border;
    double borderWidth = 1.2;
    switch (state) {
        case Normal:
        case Focus:
            g.setColorAt(0, QColor(250, 251, 252));
            g.setColorAt(1, QColor(214, 218, 224));
            border = QColor(120, 128, 138);
            break;
        case Hover:
            g.setColorAt(0, QColor(255, 255, 255));
            g.setColorAt(1, QColor(222, 234, 252));
            border = QColor(59, 130, 246);
            borderWidth = 2;
            break;
        case Pressed:
            g.setColorAt(0, QColor(178, 198, 230));
            g.setColorAt(1, QColor(208, 222, 244));
            border = QColor(29, 78, 216);
            borderWidth = 2.6;
            break;
    }
    p.setPen(QPen(border, borderWidth));
    p.setBrush(g);
    p.drawRoundedRect(tile, 9, 9);
    if (state == Pressed) {
        // A sunken edge along the top: the button stays down while its type is in force.
        p.setPen(QPen(QColor(20, 40, 90, 90), 2));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(10, 4.5), QPointF(60, 4.5));
    }
    if (state == Focus) {
        QPen dash(QColor(37, 99, 235), 1.2, Qt::DashLine);
        // Qt measures dashes in pen widths, so 2 on and 2 off at width 1.2 are 2.4 pixels each.
        dash.setDashPattern({2, 2});
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(3.5, 3.5, -3.5, -3.5), 6, 6);
    }
    // Wheel and label move one pixel down and right together while pressed; the tile and the tick
    // do not move.
    const double shift = state == Pressed ? 1 : 0;
    Wheel(p, type, QPointF(35 + shift, 27 + shift), 19, 6.5);
    static const char* const kEn[4] = {"Protan", "Deutan", "Tritan", "Original"};
    static const char* const kJa[4] = {"P型", "D型", "T型", "オリジナル"};
    const QString label = QString::fromUtf8(lang == Lang::Ja ? kJa[type] : kEn[type]);
    const QColor ink = state == Pressed ? QColor(15, 35, 90) : QColor(40, 44, 52);
    Text(p, label, Font(lang, lang == Lang::Ja ? 11.5 : 11, true), 35 + shift, 62 + shift, 0, ink);
    if (state == Pressed) {
        // A tick in the corner says "in force" to someone who cannot judge the shading.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(29, 78, 216));
        p.drawEllipse(QPointF(59, 11), 6.5, 6.5);
        QPen tick(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        QPainterPath t;
        t.moveTo(55.8, 11.2);
        t.lineTo(58.2, 13.6);
        t.lineTo(62.4, 8.6);
        p.drawPath(t);
    }
}

// Our product mark: three overlapping light circles woven together.
void Mark(QPainter& p, QPointF origin, double r)
{
    // The alpha of 215 lets the circles beneath show through where they overlap.
    const QColor c[3] = {QColor(239, 68, 68, 215), QColor(34, 197, 94, 215),
                         QColor(59, 130, 246, 215)};
    const QPointF at[3] = {origin + QPointF(r, r), origin + QPointF(r * 2.1, r),
                           origin + QPointF(r * 1.55, r * 1.95)};
    p.setPen(QPen(QColor(255, 255, 255, 200), 0.8));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(c[i]);
        p.drawEllipse(at[i], r, r);
    }
}

void FloatingBackground(QPainter& p)
{
    QLinearGradient g(0, 0, 80, 0);
    g.setColorAt(0, QColor(86, 95, 108));
    g.setColorAt(1, QColor(62, 69, 80));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(QRectF(0, 0, 80, 332));
    p.setPen(QPen(QColor(140, 150, 164), 1));
    p.setBrush(Qt::NoBrush);
    // A one pixel pen is centred on its line, so half coordinates make it fill exactly one pixel
    // row or column instead of blurring over two.
    p.drawRect(QRectF(0.5, 0.5, 79, 331));
    p.setPen(QPen(QColor(40, 45, 52), 1));
    // Must follow the frame, because it darkens the frame's own bottom edge.
    p.drawLine(QPointF(1, 331.5), QPointF(79, 331.5));
    Mark(p, QPointF(7, 5), 6.5);
    // Grip dots: the panel is moved by its background.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 160, 175));
    for (int i = 0; i < 3; ++i) {
        p.drawEllipse(QPointF(34 + i * 6, 15), 1.2, 1.2);
    }
}

// Normal and Focus draw only the cross and leave the rest transparent, so whatever lies behind the
// button shows through.
void CloseButton(QPainter& p, State state)
{
    QColor cross(225, 230, 236);
    if (state == Hover || state == Pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(state == Hover ? QColor(220, 38, 38) : QColor(153, 27, 27));
        p.drawRoundedRect(QRectF(0.5, 0.5, 17, 16), 3, 3);
        cross = Qt::white;
    }
    p.setPen(QPen(cross, 1.9, Qt::SolidLine, Qt::RoundCap));
    const double s = state == Pressed ? 0.6 : 0;
    // The two strokes cross at 9, 8.5, the middle of the 18 by 17 picture; pressing moves both by
    // 0.6.
    p.drawLine(QPointF(5 + s, 4.5 + s), QPointF(13 + s, 12.5 + s));
    p.drawLine(QPointF(13 + s, 4.5 + s), QPointF(5 + s, 12.5 + s));
}

// The label is the same in both languages, so main writes one set of these pictures without a
// language suffix.
void OkButton(QPainter& p, State state)
{
    QLinearGradient g(0, 0, 0, 32);
    switch (state) {
        case Normal:
        case Focus:
            g.setColorAt(0, QColor(59, 130, 246));
            g.setColorAt(1, QColor(29, 78, 216));
            break;
        case Hover:
            g.setColorAt(0, QColor(96, 165, 250));
            g.setColorAt(1, QColor(37, 99, 235));
            break;
        case Pressed:
            g.setColorAt(0, QColor(30, 64, 175));
            g.setColorAt(1, QColor(37, 84, 200));
            break;
    }
    p.setPen(QPen(QColor(23, 37, 84), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 109, 31), 6, 6);
    if (state == Focus) {
        QPen dash(QColor(255, 255, 255, 220), 1, Qt::DashLine);
        dash.setDashPattern({2, 2});
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3.5, 3.5, 103, 25), 4, 4);
    }
    const double s = state == Pressed ? 1 : 0;
    Text(p, "OK", Font(Lang::En, 14, true), 55 + s, 21.5 + s, 0, Qt::white);
}

// Positions in picture pixels that differ between the two languages. The rows are given by their
// top edge and share one height.
struct SettingsLayout {
    // The drawing uses this only to end the lines between the rows, 203 pixels further right: at
    // 473 in Japanese and 481 in English.
    double fieldX;
    double rowY[4];
    double rowH;
    double checkX;
    double checkY[2];  // 1067 (splash), 1070 (floating)
};

void SettingsBackground(QPainter& p, Lang lang)
{
    const SettingsLayout l = lang == Lang::Ja
                                 ? SettingsLayout{270, {65, 122, 179, 236}, 28, 70, {346, 374}}
                                 : SettingsLayout{278, {66, 123, 180, 237}, 27, 76, {348, 376}};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(243, 244, 246));
    p.drawRect(QRectF(0, 0, 500, 465));
    QLinearGradient head(0, 0, 0, 36);
    head.setColorAt(0, QColor(71, 85, 105));
    head.setColorAt(1, QColor(51, 65, 85));
    p.setBrush(head);
    p.drawRect(QRectF(0, 0, 500, 36));
    Mark(p, QPointF(14, 6), 7.5);
    const bool ja = lang == Lang::Ja;
    Text(p, ja ? QString::fromUtf8("Hueweave の設定") : QString("Hueweave Settings"),
         Font(lang, 16, true), 54, 24.5, -1, Qt::white);

    const QColor ink(31, 41, 55);
    const QColor soft(75, 85, 99);
    Text(p, ja ? QString::fromUtf8("ホットキー") : QString("Hot keys"), Font(lang, 12.5, true), 22,
         54, -1, soft);
    static const char* const kEn[4] = {"Protan simulation", "Deutan simulation",
                                       "Tritan simulation", "Original (no simulation)"};
    static const char* const kJa[4] = {"P型 (1型) シミュレーション", "D型 (2型) シミュレーション",
                                       "T型 (3型) シミュレーション", "オリジナル (変換なし)"};
    for (int t = 0; t < 4; ++t) {
        const double y = l.rowY[t];
        // Each row keeps the picture its floating-window button has.
        p.save();
        // The wheel is centred on the row: in Japanese the first row starts at 65 and is 28 high,
        // so its centre is at 79 and the caption's baseline at 84.
        Wheel(p, t, QPointF(34, y + l.rowH / 2), 9, 3);
        p.restore();
        Text(p, QString::fromUtf8(ja ? kJa[t] : kEn[t]), Font(lang, ja ? 13 : 13.5, false), 52,
             y + l.rowH / 2 + 5, -1, ink);
        // Lines go between rows only, so the last row has none. The first one lies at 108 in both
        // languages, from 65 + 28 + 15 or 66 + 27 + 15.
        if (t < 3) {
            p.setPen(QPen(QColor(214, 218, 224), 1));
            p.drawLine(QPointF(22, y + l.rowH + 15), QPointF(l.fieldX + 203, y + l.rowH + 15));
        }
    }
    p.setPen(QPen(QColor(203, 208, 216), 1));
    p.drawLine(QPointF(16, 300.5), QPointF(484, 300.5));
    Text(p, ja ? QString::fromUtf8("オプション") : QString("Options"), Font(lang, 12.5, true), 22,
         328, -1, soft);
    static const char* const kCheckEn[2] = {"Show splash at start", "Show the floating window"};
    static const char* const kCheckJa[2] = {"起動時にスプラッシュを表示する",
                                            "フローティングウィンドウを表示する"};
    for (int i = 0; i < 2; ++i) {
        // The box itself is the check box control; the caption belongs to the picture.
        Text(p, QString::fromUtf8(ja ? kCheckJa[i] : kCheckEn[i]), Font(lang, 12.5, false),
             l.checkX + 21, l.checkY[i] + 14, -1, ink);
    }
    p.setPen(QPen(QColor(203, 208, 216), 1));
    p.drawLine(QPointF(16, 406.5), QPointF(484, 406.5));
    // The version macro has to be a string literal, as it is joined to the text at compile time.
    // It becomes part of the picture, so a new version shows only after the artwork is made again.
    Text(p, "Hueweave " HUEWEAVE_VERSION, Font(Lang::En, 10.5, false), 22, 442, -1, QColor(107, 114, 128));
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before fonts are used, and Text turns every caption into
    // outlines through them.
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: hueweave-artwork OUTPUT-FOLDER [PREVIEW-FOLDER]\n");
        return 2;
    }
    g_outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_outDir);
    if (argc == 3) {
        g_previewDir = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(g_previewDir);
    }

    // The resource ids of one type's button pictures. They follow no regular pattern, so each is
    // listed.
    struct TypeIds {
        int normal, pressed, hover, focus;
    };
    // The rows are in the order of the type index that TypeButton takes, with Original last.
    const TypeIds ids[4] = {
        {135, 136, 156, 139}, {142, 144, 154, 143}, {172, 178, 176, 174}, {145, 147, 155, 146}};
    // Each language gives 16 button pictures and one settings background; the Japanese ones carry
    // the suffix, as in 135 and 135_ja. With the 8 pictures below that makes 42 files.
    for (Lang lang : {Lang::En, Lang::Ja}) {
        const QString suffix = lang == Lang::Ja ? "_ja" : "";
        for (int t = 0; t < 4; ++t) {
            const std::pair<int, State> states[4] = {{ids[t].normal, Normal},
                                                     {ids[t].pressed, Pressed},
                                                     {ids[t].hover, Hover},
                                                     {ids[t].focus, Focus}};
            for (const auto& [id, state] : states) {
                Write(QString::number(id) + suffix, QSize(70, 70),
                      [&, t, s = state](QPainter& p) { TypeButton(p, t, s, lang); });
            }
        }
        Write("137" + suffix, QSize(500, 465), [&](QPainter& p) { SettingsBackground(p, lang); });
    }
    Write("138", QSize(80, 332), FloatingBackground);
    Write("140", QSize(18, 17), [](QPainter& p) { CloseButton(p, Normal); });
    Write("141", QSize(18, 17), [](QPainter& p) { CloseButton(p, Pressed); });
    Write("151", QSize(18, 17), [](QPainter& p) { CloseButton(p, Hover); });
    Write("148", QSize(110, 32), [](QPainter& p) { OkButton(p, Normal); });
    Write("150", QSize(110, 32), [](QPainter& p) { OkButton(p, Pressed); });
    Write("153", QSize(110, 32), [](QPainter& p) { OkButton(p, Hover); });
    Write("149", QSize(110, 32), [](QPainter& p) { OkButton(p, Focus); });
    return 0;
}
