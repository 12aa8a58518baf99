#include "Plimo_U03.h"

#include "Plimo_U01.h"
#include "fonts.h"
#include "look.h"
#include "window_frame.h"
#include "window_role.h"

#include <QAction>
#include <QBitmap>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace mezamerun::ui {

using namespace core;

namespace {

constexpr QSize kPictureSize{90, 90};

QLabel* label(QWidget* parent, const QString& text, QPoint at, const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->move(at);
    l->adjustSize(); // each label sizes itself to its caption
    setTextColor(l, clWhite);
    return l;
}

// The picture's lower-left pixel gives the colour drawn transparent.
QPixmap pictureWithTransparentGround(const QString& file)
{
    QPixmap picture(file);
    if (picture.isNull())
        return picture;
    const QImage image = picture.toImage();
    const QRgb ground = image.pixel(0, image.height() - 1);
    picture.setMask(QBitmap::fromImage(image.createMaskFromColor(ground, Qt::MaskInColor)));
    return picture;
}

// The picture, and the same drawing at twice its resolution for a screen of
// double density, where the first would show each of its pixels doubled.
QIcon pictureAtEachDensity()
{
    QIcon picture(pictureWithTransparentGround(QStringLiteral(":/pompo.bmp")));
    QPixmap twice = pictureWithTransparentGround(QStringLiteral(":/pompo@2x.png"));
    twice.setDevicePixelRatio(2);
    picture.addPixmap(twice);
    return picture;
}

} // namespace

TAboutme::TAboutme(Program& program)
    : program_(program)
{
    presentAsDialog(this);
    frameWindow(this, QStringLiteral("バージョン情報"), {327, 113}, TitleButtons::CloseOnly);
    setBackground(this, clGreen);
    setFont(layoutFont(kMsSansSerif, 11));

    BBtnPompo = new QPushButton(QStringLiteral("OK?"), this);
    BBtnPompo->setAccessibleName(QStringLiteral("閉じる"));
    place(BBtnPompo, 8, 8, 153, 97, layoutFont(kMsSansSerif, 20, FontStyle::Bold));
    setTextColor(BBtnPompo, clBlue);
    BBtnPompo->setIcon(pictureAtEachDensity());
    BBtnPompo->setIconSize(kPictureSize);
    BBtnPompo->setDefault(true);

    Label2 = label(this, QStringLiteral("メザメルン！ver1.0"), {168, 16}, layoutFont(kMsPGothic, 17, FontStyle::BoldUnderline));
    lblKon = label(this, QStringLiteral("制作・開発チーム"), {179, 40}, layoutFont(kMsPGothic, 15, FontStyle::Bold));
    Label3 = label(this, QStringLiteral("Freeware. Wake up!"), {176, 64}, layoutFont(kMsSansSerif, 13, FontStyle::Bold));
    Label1 = label(this, QStringLiteral("Winter,1996"), {200, 88}, layoutFont(kMsPGothic, 16, FontStyle::Bold));

    // The default button: Enter anywhere in the window clicks it. Esc does
    // nothing, since the window has no cancel button.
    auto* enter = new QAction(this);
    enter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    addAction(enter);
    connect(enter, &QAction::triggered, BBtnPompo, &QPushButton::click);
    connect(BBtnPompo, &QPushButton::clicked, this, &TAboutme::BBtnPompoClick);
    moveTo(this, designPosition(Window::Aboutme));
}

void TAboutme::FormCreate()
{
    moveTo(this, onSomeScreen(this, placeWindow(*program_.OpeningTitle->Settings, Window::Aboutme)));
}

void TAboutme::BBtnPompoClick()
{
    close();
}

} // namespace mezamerun::ui
