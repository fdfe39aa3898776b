#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace kova {

// What OpenInBrowser makes of an address: the web address to open, or why it is refused.
struct BrowserAddress {
    QUrl url;        // valid when accepted
    QString refusal; // non-empty when refused
    bool accepted() const { return refusal.isEmpty(); }
};

// Only web pages go to the browser. The address is trimmed; one without a scheme is
// completed as a browser's address bar does ("//host/…" and "host/…" become "http://…");
// http and https are accepted, every other scheme (file:, javascript:, mailto:, a local
// program's handler) is refused, as is an address without a host.
BrowserAddress browserAddress(const QString& address);

// Opens the address in the desktop's default web browser: "xdg-open" is started with it and
// its exit status watched; where there is no xdg-open, the desktop's own opening is asked.
// A refused address shows a "提示" message and opens nothing. When the browser cannot be
// started (the opener ends with an error or cannot be run, or the desktop has no way), the
// standard error report says so, showing the whole address fully percent-encoded as it was
// sent, selectable, and the address goes on the clipboard; that report comes once the
// opener has ended, after this returns. True when the address was handed over.
bool OpenInBrowser(const QString& address);

// Opens a local folder in the desktop's file manager (a file: address, which OpenInBrowser
// refuses for web pages). When the desktop cannot, the standard error report says so with
// the folder. True when the folder was handed to the desktop.
bool OpenFolder(const QString& folder);

// How long an opener is waited for. One still running then (xdg-open can wait for the
// browser it started) is ended unreported; only the opener is ended, the browser goes on.
inline constexpr std::chrono::milliseconds BrowserOpenerWait{30000};

// The report for an address no browser took: copied says that it is on the clipboard.
QString unopenedAddressText(const QUrl& url, bool copied);

// Test seam: while set, OpenInBrowser and OpenFolder hand their addresses to `opener` instead
// of the desktop (its result stands for the desktop's). An empty function restores the
// desktop.
using BrowserOpener = std::function<bool(const QUrl&)>;
void setBrowserOpenerForTesting(BrowserOpener opener);

// Test seams for the desktop's way: the program started in place of "xdg-open" (a name on
// PATH or a path; one that is not found leaves the desktop's own opening), and how long it
// is waited for. Empty and zero restore xdg-open and BrowserOpenerWait.
void setBrowserProgramForTesting(const QString& program);
void setBrowserWaitForTesting(std::chrono::milliseconds wait);

} // namespace kova
