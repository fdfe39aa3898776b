// OpenInBrowser: only web addresses reach the browser, scheme-less ones completed as an
// address bar does; refusals and failures are told to the user, the unopened address put
// on the clipboard. Observed through the browser seam, or a script standing in for
// xdg-open, and the message hook; never with a real browser.
#include "links/Browser.h"
#include "service/Requests.h"
#include "store/Report.h"
#include "tests/support/TestSeams.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using namespace kova;
using namespace std::chrono_literals;

namespace {

const QString UnopenedPrefix = QStringLiteral("无法启动网页浏览器打开地址：");
const QString CopiedLine = QStringLiteral("\n网址已复制到剪贴板");

class BrowserTest : public ::testing::Test, protected test::TestSeams {
protected:
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }
    bool waitForMessages(size_t n)
    {
        return test::waitUntil([&] { return messages.size() >= n; }, 10000);
    }
};

} // namespace

TEST_F(BrowserTest, OpensWebAddressesAsGiven)
{
    EXPECT_TRUE(OpenInBrowser(QStringLiteral("http://127.0.0.1:8938/item.htm?id=A1&pid=mm_1_2_3")));
    EXPECT_TRUE(OpenInBrowser(QStringLiteral("HTTPS://Shop.Example.com/a")));
    ASSERT_EQ(opened.size(), 2u); // every call opens again
    EXPECT_EQ(opened[0].toString(), QStringLiteral("http://127.0.0.1:8938/item.htm?id=A1&pid=mm_1_2_3"));
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("https"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(BrowserTest, CompletesAddressesWithoutAScheme)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  http://a.example.com/x  ", "http://a.example.com/x"},
        {"//item.example.com/item.htm?id=7", "http://item.example.com/item.htm?id=7"},
        {"item.example.com/item.htm?id=7", "http://item.example.com/item.htm?id=7"},
        {"www.example.com", "http://www.example.com"},
        {"localhost:8938/list.aspx?k=1", "http://localhost:8938/list.aspx?k=1"},
        {"www.example.com:81/a", "http://www.example.com:81/a"},
        {"\t127.0.0.1:8936/contact.html\n", "http://127.0.0.1:8936/contact.html"},
    };
    for (const auto& [given, expected] : cases) {
        opened.clear();
        EXPECT_TRUE(OpenInBrowser(QString::fromUtf8(given))) << given;
        ASSERT_EQ(opened.size(), 1u) << given;
        EXPECT_EQ(opened[0].toString(), QString::fromUtf8(expected)) << given;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(BrowserTest, RefusesEveryOtherScheme)
{
    const char* refused[] = {
        "file:///etc/passwd",
        "FILE:///C:/Windows/system32/calc.exe",
        "javascript:alert(document.cookie)",
        "  JavaScript:void(0)",
        "mailto:someone@example.com",
        "tencent://message/?uin=12345",
        "data:text/html,<script>alert(1)</script>",
        "ftp://files.example.com/a",
        "",
        "   ",
        "http://",
    };
    for (const char* address : refused) {
        messages.clear();
        EXPECT_FALSE(OpenInBrowser(QString::fromUtf8(address))) << address;
        ASSERT_EQ(messages.size(), 1u) << address;
        EXPECT_EQ(messages[0].kind, Message::Kind::Info);
        EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(browserAddress(QStringLiteral("javascript:alert(1)")).accepted());
    EXPECT_TRUE(browserAddress(QStringLiteral("javascript:alert(1)")).url.isEmpty());
}

TEST_F(BrowserTest, QueryBytesAndChineseTextSurvive)
{
    // The service's addresses carry GBK percent-escapes; a product name may be raw text.
    ASSERT_TRUE(OpenInBrowser(QStringLiteral("http://127.0.0.1:8936/list.aspx?k=%C5%B5%BB%F9%D1%C7")));
    EXPECT_TRUE(opened.back().toString(QUrl::FullyEncoded).endsWith(QLatin1String("k=%C5%B5%BB%F9%D1%C7")));
    ASSERT_TRUE(OpenInBrowser(QStringLiteral("http://127.0.0.1:8936/list.aspx?k=诺基亚 N9")));
    EXPECT_EQ(opened.back().query(QUrl::FullyDecoded), QStringLiteral("k=诺基亚 N9"));
}

TEST_F(BrowserTest, DesktopWithoutABrowserIsReported)
{
    browserOpens = false;
    EXPECT_FALSE(OpenInBrowser(QStringLiteral("http://127.0.0.1:8936/")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Message::Kind::Error);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Kova比价软件"));
    EXPECT_EQ(messages[0].text, UnopenedPrefix + QStringLiteral("http://127.0.0.1:8936/") + CopiedLine);
    EXPECT_EQ(clipboard(), QStringLiteral("http://127.0.0.1:8936/"));
}

TEST_F(BrowserTest, UnopenedAddressIsShownAsSentSoItCanBeCopied)
{
    browserOpens = false;
    const QString prefix = UnopenedPrefix;

    // The precise comparison page of a Chinese name, as the grids open it.
    const Requests requests(QStringLiteral("http://127.0.0.1:8936"), QStringLiteral("http://127.0.0.1:8937"),
                            QStringLiteral("http://127.0.0.1:8939"));
    const QString comparison = requests.preciseComparison(QStringLiteral("诺基亚 N9"));
    EXPECT_FALSE(OpenInBrowser(comparison));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), comparison);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, prefix + comparison + CopiedLine);
    EXPECT_EQ(clipboard(), comparison);

    // GBK escapes that partly read as UTF-8 (%C5%B5 would turn into "ŵ") and a blank stay
    // escaped, byte for byte.
    const QString gbk = QStringLiteral("http://127.0.0.1:8936/list.aspx?k=%C5%B5%BB%F9%D1%C7%20N9");
    messages.clear();
    EXPECT_FALSE(OpenInBrowser(gbk));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, prefix + gbk + CopiedLine);
    EXPECT_EQ(clipboard(), gbk);

    // Raw text in an address is shown in the escaped form it was handed over in.
    messages.clear();
    opened.clear();
    EXPECT_FALSE(OpenInBrowser(QStringLiteral("http://127.0.0.1:8936/list.aspx?k=诺基亚 N9")));
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              prefix + QStringLiteral("http://127.0.0.1:8936/list.aspx?k=%E8%AF%BA%E5%9F%BA%E4%BA%9A%20N9") +
                  CopiedLine);
    EXPECT_EQ(clipboard(), opened[0].toString(QUrl::FullyEncoded));
}

TEST_F(BrowserTest, OpenerThatFailsIsReportedOnceItEnds)
{
    const test::OpenerScript failing(QStringLiteral("exit 3"));
    openWith(failing.path());
    // Shell characters reach the opener as they are: no shell comes between.
    const QString sent =
        QStringLiteral("http://127.0.0.1:8936/list.aspx?k=%C5%B5%BB%F9%D1%C7%20N9&x='$(id)'");
    EXPECT_TRUE(OpenInBrowser(sent));
    EXPECT_TRUE(messages.empty()); // the opener's status comes later
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(messages[0].kind, Message::Kind::Error);
    EXPECT_EQ(messages[0].text, UnopenedPrefix + sent + CopiedLine);
    EXPECT_EQ(clipboard(), sent);
    EXPECT_EQ(failing.addresses(), QStringList{sent}); // one argument, as sent
    EXPECT_TRUE(opened.empty());
}

TEST_F(BrowserTest, OpenerThatSucceedsOrKeepsRunningSaysNothing)
{
    const test::OpenerScript succeeding(QStringLiteral("exit 0"));
    openWith(succeeding.path());
    EXPECT_TRUE(OpenInBrowser(QStringLiteral("http://127.0.0.1:8936/")));
    ASSERT_TRUE(test::waitUntil([&] { return succeeding.addresses().size() == 1; }));
    test::settle(300); // a failure would be reported as soon as the script has exited

    // An opener still waiting for the browser it started is let go after the wait; the
    // browser stays and nothing is reported.
    const test::OpenerScript waiting(
        QStringLiteral("sleep 30 & echo $! > '%1/browser'\necho $$ > '%1/opener'\nwait")
            .arg(succeeding.folder()));
    openWith(waiting.path(), 300ms);
    EXPECT_TRUE(OpenInBrowser(QStringLiteral("http://127.0.0.1:8936/contact.html")));
    const auto pidIn = [&](const char* name) {
        QFile file(succeeding.folder() + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    };
    ASSERT_TRUE(test::waitUntil([&] { return pidIn("browser") > 0 && pidIn("opener") > 0; }));
    const int browser = pidIn("browser");
    EXPECT_TRUE(test::waitUntil([&] { return ::kill(pidIn("opener"), 0) != 0; }));
    EXPECT_EQ(::kill(browser, 0), 0);
    ::kill(browser, SIGKILL);
    EXPECT_TRUE(messages.empty());
}

TEST_F(BrowserTest, DesktopWithoutAnOpenerIsAskedAndItsFailureReported)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "the offscreen platform has no way to open an address";
    openWith(QStringLiteral("kova-no-such-opener"));
    EXPECT_FALSE(OpenInBrowser(QStringLiteral("http://127.0.0.1:8936/")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, UnopenedPrefix + QStringLiteral("http://127.0.0.1:8936/") + CopiedLine);
}
