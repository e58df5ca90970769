#include "main_controls.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QProxyStyle>

namespace kt::ui::main_parts {

FramePlace framePlace(const QString &key)
{
    static const QHash<QString, FramePlace> places = {
        {QStringLiteral("knife"), {2055, 0, 0, 0}},         {QStringLiteral("beretta"), {2295, 5780, 1095, 9135}},
        {QStringLiteral("akimbo"), {1575, 0, 0, 0}},        {QStringLiteral("anaconda"), {1935, 5420, 855, 9135}},
        {QStringLiteral("mp5"), {2295, 5780, 1095, 9120}},  {QStringLiteral("shotgun"), {1935, 5420, 855, 9135}},
        {QStringLiteral("hc"), {1935, 5420, 855, 9135}},    {QStringLiteral("msg90"), {2295, 5780, 1095, 9135}},
        {QStringLiteral("50cal"), {2295, 5780, 1095, 9135}}, {QStringLiteral("m4"), {1935, 5420, 855, 9135}},
    };
    return places.value(key);
}

namespace {

// The application's style, except that an open selector is a list of a fixed number of
// rows below the box. Some styles open it as tall as the screen, over the box, which
// with thousands of sets measures every one of them first.
class SelectorStyle : public QProxyStyle {
public:
    SelectorStyle() : QProxyStyle(QApplication::style()->name()) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QStyle *selectorStyle()
{
    // One for every window, living as long as the application.
    static QPointer<QStyle> style;
    if (!style) {
        style = new SelectorStyle;
        style->setParent(qApp);
    }
    return style;
}

QLabel *caption(QWidget *parent, const QString &name, const QString &text, QRect geometry)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
    return l;
}

QFrame *blackLine(QWidget *parent, QRect geometry)
{
    auto *line = new QFrame(parent);
    line->setGeometry(geometry);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, Qt::black);
    line->setPalette(pal);
    line->setAutoFillBackground(true);
    return line;
}

QFrame *frame(QWidget *parent, const QString &name, QRect geometry)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameStyle(QFrame::Box | QFrame::Sunken);
    f->setGeometry(geometry);
    return f;
}

}  // namespace kt::ui::main_parts
