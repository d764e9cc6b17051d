// SPDX-License-Identifier: GPL-3.0-or-later
#include "Appearance.h"

#include "platform/foundation/Home.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

namespace ui {

namespace {

// Keeps the theme of the application's bars in one process-wide settings object and turns it into
// a Qt style sheet. Each setter of the bar proxies stores its value and calls Appearance::apply(),
// which has styleSheet() rebuild the whole text and installs it on the application; before an
// application object exists the value is only stored, for a later apply() to pick up. Images reach
// the sheet through a cache that writes them to disk and returns a path. The platform's look comes
// first in the text and the settings after it. The message font stands apart and does not enter
// the sheet.
Q_LOGGING_CATEGORY(lcAppearance, "vantory.ui.appearance")

struct Settings
{
    NavigationBarAppearance navigationBar;
    BarButtonItemAppearance barButtonItem;
    ToolbarAppearance toolbar;
};

Settings &settings()
{
    static Settings *s = new Settings; // lives as long as the process
    return *s;
}

// The style sheet names images by file: each image is rendered once per pixel ratio into a
// private folder, as "name.png", "name@2x.png" and "name@3x.png", so the style picks the
// sharp one for the screen.
class ArtworkFiles
{
public:
    // Returns the path of the plain file, or an empty string for a null image or a folder that
    // cannot be created; borderImageRules() then writes nothing. The name alone identifies an
    // image, so a second image under a known name gets the first one's file until clear().
    QString fileFor(const Image &image)
    {
        if (image.isNull())
            return {};
        const QString key = image.name().isEmpty() ? QStringLiteral("image") : image.name();
        if (m_dir && !QFileInfo::exists(m_dir->path()))
            clear(); // its home went (tests give each case a home of its own)
        if (const auto hit = m_files.constFind(key); hit != m_files.constEnd())
            return *hit;
        if (!m_dir) {
            // Inside the home, not the shared temporary folder; what a killed run left there
            // is removed, since the library has one owner at a time. A home on a read-only
            // disk takes the session's own runtime folder instead, where a killed run's
            // folder lasts until the session ends.
            const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
            if (platform::Home::isReadOnly() && !runtime.isEmpty()) {
                m_dir = std::make_unique<QTemporaryDir>(
                    runtime + QStringLiteral("/vantory-artwork-XXXXXX"));
            } else {
                const QString caches = platform::Home::homeDirectory() + QStringLiteral("/Caches");
                QDir().mkpath(caches);
                QDir folder(caches);
                // Must run before the new folder is made, since its name matches the same pattern.
                // Links are left out, so only real folders are removed.
                const QStringList stale = folder.entryList(
                    {QStringLiteral("artwork-*")}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
                for (const QString &name : stale)
                    QDir(folder.filePath(name)).removeRecursively();
                m_dir = std::make_unique<QTemporaryDir>(caches + QStringLiteral("/artwork-XXXXXX"));
            }
            if (!m_dir->isValid()) {
                qCWarning(lcAppearance) << "cannot create the artwork folder";
                return {};
            }
        }
        QString base = key;
        base.replace(u'/', u'_');
        if (base.endsWith(u".png"))
            base.chop(4);
        base += QStringLiteral("-%1").arg(m_files.size());
        const QString plain = m_dir->path() + u'/' + base + QStringLiteral(".png");
        bool ok = image.pixmap(1.0).save(plain, "PNG");
        for (const int scale : {2, 3})
            ok = image.pixmap(scale).save(
                     m_dir->path() + u'/' + base + QStringLiteral("@%1x.png").arg(scale), "PNG")
                && ok;
        if (!ok)
            qCWarning(lcAppearance) << "cannot write the artwork for" << key;
        // Recorded even when a write failed, so the image is not rendered again, nor the warning
        // repeated, at each rebuild of the sheet.
        m_files.insert(key, plain);
        return plain;
    }

    // The cached paths point into the folder, so the two must go together. Dropping the
    // QTemporaryDir also deletes the files on disk.
    void clear()
    {
        m_files.clear();
        m_dir.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QHash<QString, QString> m_files;
};

ArtworkFiles &artworkFiles()
{
    static ArtworkFiles files; // its folder goes when the process ends
    return files;
}

QString fontRules(const QFont &font)
{
    QStringList families;
    for (const QString &family : font.families())
        families << QStringLiteral("\"%1\"").arg(family);
    if (families.isEmpty())
        families << QStringLiteral("\"%1\"").arg(font.family());
    // pixelSize() is -1 for a font sized in points; its point size is then rounded and written as
    // px, so 10.5 becomes 11px.
    const int size = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF());
    return QStringLiteral("font-family: %1; font-size: %2px; font-weight: %3;")
        .arg(families.join(QStringLiteral(", ")))
        .arg(size)
        .arg(int(font.weight()));
}

// Writes only the attributes that are set. With neither, the result is empty and rule() drops the
// whole block, leaving the broader rules in force.
QString textRules(const TextAttributes &attributes)
{
    QString rules;
    if (attributes.textColor)
        rules += QStringLiteral("color: %1;").arg(attributes.textColor->name(QColor::HexArgb));
    if (attributes.font)
        rules += fontRules(*attributes.font);
    return rules;
}

// A border-image with the cap insets as slices; CSS orders them top, right, bottom, left.
QString borderImageRules(const Image &image)
{
    const QString file = artworkFiles().fileFor(image);
    if (file.isEmpty())
        return {};
    // The same four numbers serve as slices and as border widths, which keeps the caps at their
    // drawn size while the middle stretches. Insets of top 5, left 10, bottom 6 and right 12 give
    // the slices 5 12 6 10.
    const EdgeInsets c = image.isResizable() ? image.capInsets() : EdgeInsets();
    return QStringLiteral("border-image: url(\"%1\") %2 %3 %4 %5 stretch stretch;"
                          "border-width: %2px %3px %4px %5px; border-radius: 0px;")
        .arg(file)
        .arg(c.top)
        .arg(c.right)
        .arg(c.bottom)
        .arg(c.left);
}

// Moving a title by dy points: the padding above grows by dy and the one below shrinks.
QString paddingRules(const QPointF &adjustment, int horizontalPt)
{
    // With 6 points at the sides, an adjustment of (2, -1) gives 1px 4px 3px 8px: two to the right
    // and one up. Negative results are cut to 0, so with a dy of 5 the bottom stops at 0 while the
    // top still grows to 7.
    constexpr int kBase = 2;
    const int dx = qRound(adjustment.x());
    const int dy = qRound(adjustment.y());
    return QStringLiteral("padding: %1px %2px %3px %4px;")
        .arg(qMax(0, kBase + dy))
        .arg(qMax(0, horizontalPt - dx))
        .arg(qMax(0, kBase - dy))
        .arg(qMax(0, horizontalPt + dx));
}

// An empty body yields no text at all, so callers can append the result without checking whether
// anything was set.
QString rule(const QString &selector, const QString &body)
{
    return body.isEmpty() ? QString()
                          : selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
}

} // namespace

void NavigationBarAppearance::setBackgroundImage(const Image &image, BarMetrics metrics)
{
    m_background.insert(metrics, image);
    Appearance::apply();
}

void NavigationBarAppearance::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    Appearance::apply();
}

void NavigationBarAppearance::setTitleTextAttributes(const TextAttributes &attributes)
{
    m_title = attributes;
    Appearance::apply();
}

Image NavigationBarAppearance::backgroundImage(BarMetrics metrics) const
{
    // A null image stored for the asked metrics counts as set and does not fall back.
    return m_background.value(metrics, m_background.value(BarMetrics::Default));
}

void BarButtonItemAppearance::setBackgroundImage(const Image &image,
                                                 ControlState state,
                                                 BarMetrics metrics)
{
    m_background.insert({state, metrics}, image);
    Appearance::apply();
}

void BarButtonItemAppearance::setTitleTextAttributes(const TextAttributes &attributes,
                                                     ControlState state)
{
    m_title.insert(state, attributes);
    Appearance::apply();
}

void BarButtonItemAppearance::setBackButtonBackgroundImage(const Image &image,
                                                           ControlState state,
                                                           BarMetrics metrics)
{
    m_backBackground.insert({state, metrics}, image);
    Appearance::apply();
}

void BarButtonItemAppearance::setTitlePositionAdjustment(const QPointF &offset, BarMetrics metrics)
{
    m_titleAdjustment.insert(metrics, offset);
    Appearance::apply();
}

void BarButtonItemAppearance::setBackButtonTitlePositionAdjustment(const QPointF &offset,
                                                                   BarMetrics metrics)
{
    m_backTitleAdjustment.insert(metrics, offset);
    Appearance::apply();
}

Image BarButtonItemAppearance::backgroundImage(ControlState state, BarMetrics metrics) const
{
    // Only the metrics fall back, not the state: a missing highlighted image stays null even where
    // a normal one is set.
    return m_background.value({state, metrics}, m_background.value({state, BarMetrics::Default}));
}

Image BarButtonItemAppearance::backButtonBackgroundImage(ControlState state,
                                                         BarMetrics metrics) const
{
    return m_backBackground.value({state, metrics},
                                  m_backBackground.value({state, BarMetrics::Default}));
}

TextAttributes BarButtonItemAppearance::titleTextAttributes(ControlState state) const
{
    // The fallback replaces the whole set, not single attributes: a disabled entry with only a
    // colour comes back without a font, even if the normal entry has one.
    return m_title.value(state, m_title.value(ControlState::Normal));
}

// No landscape adjustment falls back to the platform's placement, not to the default one.
QPointF BarButtonItemAppearance::titlePositionAdjustment(BarMetrics metrics) const
{
    return m_titleAdjustment.value(metrics);
}

QPointF BarButtonItemAppearance::backButtonTitlePositionAdjustment(BarMetrics metrics) const
{
    return m_backTitleAdjustment.value(metrics);
}

void ToolbarAppearance::setBackgroundImage(const Image &image,
                                           ToolbarPosition position,
                                           BarMetrics metrics)
{
    m_background.insert({position, metrics}, image);
    Appearance::apply();
}

Image ToolbarAppearance::backgroundImage(ToolbarPosition position, BarMetrics metrics) const
{
    // The position outranks the metrics. For Top in landscape the order is Top landscape, Top
    // default, Any landscape, Any default, so a default image made for Top wins over a landscape
    // one made for Any.
    for (const ToolbarPosition p : {position, ToolbarPosition::Any}) {
        for (const BarMetrics m : {metrics, BarMetrics::Default}) {
            const auto found = m_background.constFind({p, m});
            if (found != m_background.constEnd())
                return *found;
        }
    }
    return {};
}

// Callers get a reference into the shared settings. It stays valid across reset(), which assigns
// new values into the same object.
NavigationBarAppearance &Appearance::navigationBar()
{
    return settings().navigationBar;
}

BarButtonItemAppearance &Appearance::barButtonItem()
{
    return settings().barButtonItem;
}

ToolbarAppearance &Appearance::toolbar()
{
    return settings().toolbar;
}

QColor Appearance::defaultBarColor()
{
    return QColor(0xf7, 0xf7, 0xf7);
}

QColor Appearance::defaultTintColor()
{
    return QColor(0x00, 0x7a, 0xff);
}

QString Appearance::styleSheet()
{
    const Settings &s = settings();
    const QString bar = QStringLiteral("ui--NavigationBar");
    const QString button = QStringLiteral("ui--BarButton");
    // The platform's own look, which the settings below override.
    QString sheet
        = QStringLiteral("ui--NavigationBar, ui--Toolbar { background-color: %1; }\n"
                         "ui--BarButton { border: none; background: transparent; padding: 2px 6px;"
                         " color: %2; font-size: 16px; }\n"
                         "ui--BarButton[bordered=\"true\"], ui--BarButton[back=\"true\"] {"
                         " border: 1px solid rgba(0, 0, 0, 70); border-radius: 5px; }\n")
              .arg(defaultBarColor().name(), defaultTintColor().name());

    // The bars themselves. The landscape bar takes the default image where it has none.
    QString barBody;
    if (const Image image = s.navigationBar.backgroundImage(BarMetrics::Default); !image.isNull())
        barBody += borderImageRules(image);
    if (s.navigationBar.m_backgroundColor)
        barBody += QStringLiteral("background-color: %1;")
                       .arg(s.navigationBar.m_backgroundColor->name(QColor::HexArgb));
    sheet += rule(bar, barBody);
    // The map is read directly because the getter would fall back to the default image, which the
    // rule above already gives to a landscape bar.
    if (s.navigationBar.m_background.contains(BarMetrics::LandscapePhone))
        sheet += rule(
            bar + QStringLiteral("[landscape=\"true\"]"),
            borderImageRules(s.navigationBar.m_background.value(BarMetrics::LandscapePhone)));
    sheet += rule(bar + QStringLiteral(" QLabel#navigationTitle"),
                  textRules(s.navigationBar.m_title));

    const Image toolbarImage = s.toolbar.backgroundImage(ToolbarPosition::Any, BarMetrics::Default);
    if (!toolbarImage.isNull())
        sheet += rule(QStringLiteral("ui--Toolbar"), borderImageRules(toolbarImage));
    const auto landscapeToolbar
        = s.toolbar.m_background.constFind({ToolbarPosition::Any, BarMetrics::LandscapePhone});
    if (landscapeToolbar != s.toolbar.m_background.constEnd())
        sheet += rule(QStringLiteral("ui--Toolbar[landscape=\"true\"]"),
                      borderImageRules(*landscapeToolbar));

    // Bar buttons: bordered ones over their background, back buttons over theirs.
    const auto buttonRules = [&](const Image &image, const QPointF &adjustment, int horizontal) {
        QString body = borderImageRules(image);
        body += paddingRules(adjustment, horizontal);
        return body;
    };
    const TextAttributes normalTitle = s.barButtonItem.titleTextAttributes(ControlState::Normal);
    sheet += rule(button, textRules(normalTitle));
    // Each block names its landscape value, so neither applies to the other orientation. The
    // landscape image falls back to the default one but its adjustment does not: with only a
    // default image and a default dy of 3, the default block pads 5px 6px 0px 6px and the
    // landscape one 2px 6px 2px 6px.
    for (const BarMetrics metrics : {BarMetrics::Default, BarMetrics::LandscapePhone}) {
        const QString landscape = metrics == BarMetrics::LandscapePhone
            ? QStringLiteral("[landscape=\"true\"]")
            : QStringLiteral("[landscape=\"false\"]");
        const Image background = s.barButtonItem.backgroundImage(ControlState::Normal, metrics);
        if (!background.isNull())
            sheet += rule(
                button + QStringLiteral("[bordered=\"true\"][back=\"false\"]") + landscape,
                buttonRules(background, s.barButtonItem.titlePositionAdjustment(metrics), 6));
        const Image back = s.barButtonItem.backButtonBackgroundImage(ControlState::Normal, metrics);
        if (!back.isNull())
            sheet += rule(
                button + QStringLiteral("[back=\"true\"]") + landscape,
                buttonRules(back, s.barButtonItem.backButtonTitlePositionAdjustment(metrics), 6));
    }
    // The share sheet's Cancel is one of the application's buttons, and its activity
    // titles are set in the application's face (dark, on the sheet's light panel).
    if (const Image background
        = s.barButtonItem.backgroundImage(ControlState::Normal, BarMetrics::Default);
        !background.isNull())
        sheet += rule(QStringLiteral("QPushButton#activityCancel"),
                      borderImageRules(background) + textRules(normalTitle)
                          + QStringLiteral("padding: 8px 12px; min-height: 24px;"));
    if (normalTitle.font)
        sheet += rule(QStringLiteral("#activityPanel QToolButton"),
                      fontRules(*normalTitle.font) + QStringLiteral("color: #1c1c1e;"));
    // Read without the fallback to the normal attributes: an unset state writes no rule, and the
    // button keeps the normal ones from the broader rule above.
    const TextAttributes highlighted = s.barButtonItem.m_title.value(ControlState::Highlighted);
    sheet += rule(button + QStringLiteral(":pressed"), textRules(highlighted));
    const TextAttributes disabled = s.barButtonItem.m_title.value(ControlState::Disabled);
    sheet += rule(button + QStringLiteral(":disabled"), textRules(disabled));
    return sheet;
}

namespace {
// True once a sheet has been installed, by a setter or by ensureInstalled(), until reset() clears
// it.
bool g_installed = false;
}

void Appearance::apply()
{
    // Without an application there is nothing to style. The flag stays as it was, so
    // ensureInstalled() can still install the stored settings once there is one.
    if (!qApp)
        return;
    g_installed = true;
    qApp->setStyleSheet(styleSheet());
}

void Appearance::ensureInstalled()
{
    if (!g_installed)
        apply();
}

void Appearance::reset()
{
    settings() = Settings();
    artworkFiles().clear();
    g_installed = false;
    // Emptied directly, because apply() would install the platform's look again and set the flag.
    if (qApp)
        qApp->setStyleSheet(QString());
}

namespace {
std::optional<QFont> &messageFontSetting()
{
    // Left empty rather than preset, so messageFont() reads the application's font at each call
    // until one is set here, and follows later changes to it.
    static std::optional<QFont> font;
    return font;
}
} // namespace

void Appearance::setMessageFont(const QFont &font)
{
    // Needs no apply(): AlertView asks for the font when it builds its box, so a change reaches
    // the next alert and not one already shown.
    messageFontSetting() = font;
}

QFont Appearance::messageFont()
{
    if (messageFontSetting())
        return *messageFontSetting();
    QFont font = QApplication::font();
    font.setPixelSize(15);
    return font;
}

} // namespace ui
