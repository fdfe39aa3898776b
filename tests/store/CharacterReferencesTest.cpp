// Character references in stored page texts, resolved once for what is shown: every kind of
// reference, the ones that stay as written, the code points HTML replaces, and no second
// resolution of what a reference gave.
#include "store/PlainText.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

// Wraps ResolveCharacterReferences so that each case can be written as a UTF-16 literal and
// compared directly with its expected text.
QString resolved(const char16_t* text)
{
    return ResolveCharacterReferences(QString::fromUtf16(text));
}

TEST(CharacterReferences, NamedDecimalAndHexadecimalReferencesGiveTheirCharacters)
{
    EXPECT_EQ(resolved(u"AT&amp;T &lt;5&gt;"), u"AT&T <5>");
    EXPECT_EQ(resolved(u"&quot;q&quot; &apos;a&apos; x&nbsp;y"), u"\"q\" 'a' x\u00A0y");
    EXPECT_EQ(resolved(u"caf&eacute; &copy;&trade; &hellip;&mdash;"), u"café ©™ …—");
    // Names are matched with their case: &AMP;, &LT; and &GT; resolve because HTML lists those
    // upper-case forms, and &Aacute; and &aacute; are separate entries that give Á and á.
    EXPECT_EQ(resolved(u"&AMP;&LT;&GT;&Aacute;&aacute;"), u"&<>Áá") << "names are case-sensitive";
    EXPECT_EQ(resolved(u"&CounterClockwiseContourIntegral;"), u"∳") << "the longest name";
    // Some names stand for two code points; &NotEqualTilde; gives U+2242 followed by the combining
    // U+0338.
    EXPECT_EQ(resolved(u"&NotEqualTilde;&nvlt;"), u"\u2242\u0338<\u20D2") << "two code points";
    // Characters above U+FFFF come out as surrogate pairs, whether they come from a name or from
    // digits; 0x1F600 and 128512 are the same code point.
    EXPECT_EQ(resolved(u"&Afr;&#x1F600;&#128512;"), u"\U0001D504\U0001F600\U0001F600");
    // Leading zeros are allowed in both numeric forms, and the x may be upper case, so &#0038; and
    // &#x000026; both give '&'.
    EXPECT_EQ(resolved(u"&#20013;&#x6587;&#X6587;&#0038;&#x000026;"), u"中文文&&");
    EXPECT_EQ(resolved(u"no reference at all"), u"no reference at all");
    EXPECT_EQ(resolved(u""), u"");
}

TEST(CharacterReferences, UnknownAndMalformedReferencesStayAsWritten)
{
    // Each text must come back unchanged: a missing semicolon, an unknown or wrongly cased name,
    // empty or non-digit numbers, a sign or a space, a name one letter longer than the longest,
    // and fullwidth digits or letters.
    for (const char16_t* text :
         {u"&",      u"a & b",   u"&&",     u"&amp",    u"&lt 5",
          u"&foo;",  u"&Amp;",   u"&;",     u"&#;",     u"&#x;",
          u"&#X;",   u"&#12a;",  u"&#x1g;", u"&#12",    u"&# 12;",
          u"&#-1;",  u"&#+1;",   u"&am p;", u"&eacute", u"&CounterClockwiseContourIntegralX;",
          u"&１２;", u"&ａｍｐ;"}) {
        // The streamed text names the input that failed, because one loop covers every case.
        EXPECT_EQ(resolved(text), QString::fromUtf16(text)) << QString::fromUtf16(text).toStdString();
    }
    // A broken one does not stop the next.
    EXPECT_EQ(resolved(u"&amp &amp; &#x; &#x41;&"), u"&amp & &#x; A&");
}

TEST(CharacterReferences, WhatAReferenceGivesIsNotResolvedAgain)
{
    EXPECT_EQ(resolved(u"&amp;lt;"), u"&lt;");
    EXPECT_EQ(resolved(u"&amp;amp;amp;"), u"&amp;amp;");
    EXPECT_EQ(resolved(u"&#38;lt;&#x26;#60;"), u"&lt;&#60;");
    EXPECT_EQ(resolved(u"<b>加粗</b> &amp;lt;i&amp;gt;实体 &amp;amp;amp; 商品"),
              u"<b>加粗</b> &lt;i&gt;实体 &amp;amp; 商品");
}

TEST(CharacterReferences, NumericReferencesHtmlReplacesAreReplaced)
{
    // Zero becomes U+FFFD however many leading zeros it is written with.
    EXPECT_EQ(resolved(u"a&#0;b&#x0;c&#00000;"), u"a\uFFFDb\uFFFDc\uFFFD");
    // Surrogate code points are replaced in both notations; 57343 is 0xDFFF, the top of that
    // range.
    EXPECT_EQ(resolved(u"&#xD800;&#xDBFF;&#xDC00;&#57343;"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
    // 0x10FFFF is the highest code point, so it is kept and comes out as a surrogate pair.
    EXPECT_EQ(resolved(u"&#x10FFFF;"),
              QString(QChar(QChar::highSurrogate(0x10FFFF))) + QChar(QChar::lowSurrogate(0x10FFFF)));
    // Anything past 0x10FFFF becomes U+FFFD, including digit runs far longer than any integer type
    // holds, so a number that overflows still reads as too large.
    EXPECT_EQ(resolved(u"&#x110000;&#1114112;&#99999999999999999999999;&#xFFFFFFFFFFFFFFFFFFFF;"),
              u"\uFFFD\uFFFD\uFFFD\uFFFD");
    // HTML reads 0x80–0x9F as Windows-1252 bytes; the five that code page leaves empty stand.
    EXPECT_EQ(resolved(u"&#x80;&#128;&#x85;&#x92;&#x9F;"), u"€€…’Ÿ");
    // These are the five unassigned positions, so each stays as its own C1 control code point.
    EXPECT_EQ(resolved(u"&#x81;&#x8D;&#x8F;&#x90;&#x9D;"), u"\u0081\u008D\u008F\u0090\u009D");
    EXPECT_EQ(resolved(u"&#x7F;&#xA0;&#xFFFE;"), u"\u007F\u00A0\uFFFE") << "kept, as HTML keeps them";
}

TEST(CharacterReferences, AShownPageTextHasNoDirectionControlsAfterResolution)
{
    EXPECT_EQ(ShownPageText(QStringLiteral("AT&amp;T &lt;5&gt;")), QStringLiteral("AT&T <5>"));
    // References are resolved before direction controls are removed, so a control written as
    // &#x202E; or &#8236; goes as well as a literal U+2066.
    EXPECT_EQ(ShownPageText(QStringLiteral("正品&#x202E;gnp.exe&#8236; \u2066手机")),
              QStringLiteral("正品gnp.exe 手机"));
    EXPECT_FALSE(HoldsBidiControls(ShownPageText(QStringLiteral("&#x2066;&#x2069;&#8234;"))));
    const QString plain = QStringLiteral("蒙牛 纯牛奶 250ml*12盒");
    // A text with no reference and no control comes back sharing the same data, which the test
    // checks by comparing constData pointers.
    EXPECT_EQ(ShownPageText(plain).constData(), plain.constData()) << "no copy of a plain text";
}

} // namespace
} // namespace kova
