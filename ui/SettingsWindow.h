#pragma once

#include <QDialog>

#include <optional>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace kova {

// The small "设置" window: desktop price-drop alerts on or off, the minutes between two
// checks, the picture cache's size limit and the button that clears the cache. It only
// shows and returns the values; the caller keeps them and does the clearing.
class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    SettingsWindow(bool alertsOn, int intervalMinutes, int minMinutes, int maxMinutes,
                   QWidget* parent = nullptr);
    bool alertsOn() const;
    int intervalMinutes() const;

    void setCacheLimit(int megabytes, int minMegabytes, int maxMegabytes);
    int cacheLimitMegabytes() const;
    // The cache's size on the clear button; nothing: not known yet. Ignored while clearing.
    void showCacheSize(std::optional<qint64> bytes);
    // The clear button waits for the clearing, and then shows what is left.
    void showClearing();
    void showCleared(qint64 bytesLeft);

    QCheckBox* alertsBox() const { return m_alerts; }
    QSpinBox* intervalBox() const { return m_interval; }
    QSpinBox* cacheLimitBox() const { return m_cacheLimit; }
    QPushButton* clearCacheButton() const { return m_clearCache; }

signals:
    void clearCacheClicked();

private:
    QCheckBox* m_alerts;
    QSpinBox* m_interval;
    QSpinBox* m_cacheLimit;
    QPushButton* m_clearCache;
    bool m_clearing = false;
};

// "清除图片缓存（当前 N MB）", N rounded to whole megabytes.
QString ClearCacheButtonText(qint64 bytes);

} // namespace kova
