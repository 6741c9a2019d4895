#include "ui/editorstyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

namespace vadrelon {

namespace {

// Makes its icon from the base style on first use. Reading any image file probes every image
// plugin on the machine (loading each, and the libraries behind them); a menu bar asks for its
// overflow icon when it is made, although a menu bar that fits never shows it.
class DeferredIcon : public QIconEngine {
public:
    DeferredIcon(QPointer<QProxyStyle> style, QStyle::StandardPixmap which) : style_(std::move(style)), which_(which) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine *clone() const override { return new DeferredIcon(*this); }

private:
    const QIcon &icon()
    {
        if (!made_ && style_)
            icon_ = style_->baseStyle()->standardIcon(which_);
        made_ = true;
        return icon_;
    }

    QPointer<QProxyStyle> style_;
    QStyle::StandardPixmap which_;
    QIcon icon_;
    bool made_ = false;
};

class EditorStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new DeferredIcon(const_cast<EditorStyle *>(this), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

QPointer<QStyle> g_installed;

} // namespace

void useEditorStyle()
{
    if (g_installed)
        return;
    // The same style the application would use, so that -style and the desktop's choice hold.
    auto *style = new EditorStyle(QStyleFactory::create(QApplication::style()->name()));
    QApplication::setStyle(style);
    g_installed = style;
}

} // namespace vadrelon
