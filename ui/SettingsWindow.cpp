/*
 * Implements the settings dialog. The constructor builds the check box, the two spin boxes, the
 * clear button and the form, and the caller reads the values back with the getters after the
 * dialog closes. The clear button's text goes through three states: size unknown, size known, and
 * clearing. m_clearing makes showCacheSize ignore size reports until showCleared ends the
 * clearing.
 */
#include "ui/SettingsWindow.h"

#include "store/PictureCacheKeeper.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kova {

QString ClearCacheButtonText(qint64 bytes)
{
    return QStringLiteral("清除图片缓存（当前 %1 MB）").arg(MegabytesShown(bytes));
}

SettingsWindow::SettingsWindow(bool alertsOn, int intervalMinutes, int minMinutes, int maxMinutes,
                               QWidget* parent)
    : QDialog(parent), m_alerts(new QCheckBox(QStringLiteral("收藏商品降价时在桌面提醒"), this)),
      m_interval(new QSpinBox(this)), m_cacheLimit(new QSpinBox(this)), m_clearCache(new QPushButton(this))
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(QStringLiteral("设置"));
    m_alerts->setObjectName(QStringLiteral("alertsBox"));
    m_alerts->setChecked(alertsOn);
    m_interval->setObjectName(QStringLiteral("intervalBox"));
    // The range is set before the value so the value is clamped into the given range; in the other
    // order it would first be clamped into QSpinBox's default 0 to 99.
    m_interval->setRange(minMinutes, maxMinutes);
    m_interval->setValue(intervalMinutes);
    m_interval->setSuffix(QStringLiteral(" 分钟"));
    // The interval box is enabled only while alerts are on, both at the start and through the
    // toggled connection.
    m_interval->setEnabled(alertsOn);
    connect(m_alerts, &QCheckBox::toggled, m_interval, &QWidget::setEnabled);

    m_cacheLimit->setObjectName(QStringLiteral("cacheLimitBox"));
    m_cacheLimit->setSuffix(QStringLiteral(" MB"));
    // Starts from the default limits; a caller holding saved values can call setCacheLimit again.
    setCacheLimit(PictureCacheLimit::DefaultMegabytes, PictureCacheLimit::MinMegabytes,
                  PictureCacheLimit::MaxMegabytes);
    m_clearCache->setObjectName(QStringLiteral("clearCacheButton"));
    // With autoDefault off, pressing Enter in the dialog does not press the clear button.
    m_clearCache->setAutoDefault(false);
    // The size is not known yet, so the button first shows the "calculating" text.
    showCacheSize(std::nullopt);
    connect(m_clearCache, &QPushButton::clicked, this, &SettingsWindow::clearCacheClicked);

    auto* form = new QFormLayout;
    form->addRow(m_alerts);
    form->addRow(QStringLiteral("检查降价的间隔:"), m_interval);
    form->addRow(QStringLiteral("图片缓存上限:"), m_cacheLimit);
    form->addRow(m_clearCache);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

bool SettingsWindow::alertsOn() const
{
    return m_alerts->isChecked();
}

int SettingsWindow::intervalMinutes() const
{
    return m_interval->value();
}

void SettingsWindow::setCacheLimit(int megabytes, int minMegabytes, int maxMegabytes)
{
    m_cacheLimit->setRange(minMegabytes, maxMegabytes);
    m_cacheLimit->setValue(megabytes);
}

int SettingsWindow::cacheLimitMegabytes() const
{
    return m_cacheLimit->value();
}

void SettingsWindow::showCacheSize(std::optional<qint64> bytes)
{
    // While clearing, a size report would overwrite the "clearing" text, so it is dropped.
    if (m_clearing)
        return;
    m_clearCache->setText(bytes ? ClearCacheButtonText(*bytes)
                                : QStringLiteral("清除图片缓存（正在计算大小…）"));
}

void SettingsWindow::showClearing()
{
    m_clearing = true;
    m_clearCache->setEnabled(false);
    m_clearCache->setText(QStringLiteral("正在清除图片缓存…"));
}

void SettingsWindow::showCleared(qint64 bytesLeft)
{
    // The flag is reset before showCacheSize, which would otherwise return at once and leave the
    // "clearing" text in place.
    m_clearing = false;
    m_clearCache->setEnabled(true);
    showCacheSize(bytesLeft);
}

} // namespace kova
