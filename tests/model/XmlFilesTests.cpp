#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/XmlFiles.h"
#include "support/CpuTime.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <limits>

#if ! defined (_WIN32)
 #include <csignal>
 #include <sys/resource.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
    juce::String nested (int depth)
    {
        juce::String open, close;
        for (int i = 0; i < depth; ++i)
        {
            open << "<e>";
            close << "</e>";
        }
        return open + close;
    }

    juce::String withAttributes (int count)
    {
        juce::String s ("<a");
        for (int i = 0; i < count; ++i)
            s << " x" << i << "='1'";
        return s + "/>";
    }

    // Bytes read as the app reads a file's.
    XmlFiles::DocumentResult readBytes (const std::string& bytes)
    {
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        return XmlFiles::readDocumentStream (in);
    }

    XmlFiles::ReadResult readTree (const std::string& bytes)
    {
        return XmlFiles::toReadResult (readBytes (bytes));
    }

    struct ParseCase
    {
        const char* name;
        std::string bytes;
        bool accepted;
    };

    TEST (XmlFiles, ParsesOnlyWhatIsSafeAndWellFormed)
    {
        const auto secret = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("secret.txt");
        secret.replaceWithText ("<stolen/>");

        const ParseCase cases[] = {
            { "a document as this application writes it",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n \r\n<circles>\r\n  <p1 p1x=\"5\" p1y=\"112\"/>\r\n</circles>\r\n", true },
            { "comments, CDATA and quoted markup characters",
              "<a><!-- <!DOCTYPE x> <b> --><![CDATA[<!ENTITY y>]]><c v=\"/>\" w='</a>'/></a>", true },
            { "internal entities", "<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>", false },
            { "an external reference", ("<!DOCTYPE a SYSTEM \"" + secret.getFullPathName() + "\"><a/>").toStdString(), false },
            { "a lower-case declaration", "<!doctype a><a/>", false },
            { "an entity declaration anywhere", "<a><!ENTITY e \"x\"></a>", false },
            { "64 levels", nested (64).toStdString(), true },
            { "65 levels", nested (65).toStdString(), false },
            { "30000 levels", nested (30000).toStdString(), false },
            { "processing instructions and comments before the element", "<?xml version=\"1.0\"?> <!-- <? --> <?pi x?>\n<a/>", true },
            { "a processing instruction before text in an element", "<a><?x?>t</a>", false },
            { "a processing instruction in an element", "<a><b><?x y?><c/></b></a>", false },
            { "a processing instruction after a tag the parser refuses", "<r><a / ><?x?>t</r>", false },
            { "character references", "<a v=\"&#65;&#x42;&#X10FFFF;\">&#x1F600;&amp;</a>", true },
            { "an unterminated hexadecimal reference at the end", "<a>&#x", false },
            { "an unterminated decimal reference", "<a>&#12</a>", false },
            { "a reference without digits", "<a>&#x;</a>", false },
            { "a reference to no character", "<a>&#0;&#xD800;&#x110000;</a>", false },
            { "a reference with a letter", "<a>&#1x;</a>", false },
            { "unmatched tags", "<a><b></a>", false },
            { "unterminated", "<a><b/>", false },
            { "no element", "just text", false },
            { "empty", "", false },
            { "a truncated multi-byte sequence", "<D\xc9", false },
            { "valid non-ASCII text", "<a n=\"B\xc3\xbchne\"/>", true },
            { "no references in comments, CDATA and processing instructions",
              "<?p & ?><a><!-- a & b &#X; --><![CDATA[&bogus; &]]>&amp;</a><!-- & -->", true },
            { "a bad reference after a value that holds markup", "<a v='<!--' w='&bogus;'/>", false },
            { "a bad reference after a value that holds a quote", "<a v='\"' w=\"&#;\"/>", false },
        };

        for (const auto& c : cases)
        {
            const auto result = readTree (c.bytes);
            EXPECT_EQ ((bool) result, c.accepted) << c.name << ": " << result.error;
            EXPECT_EQ (result.error.isEmpty(), c.accepted) << c.name;
        }
    }

    // The tree as one line: tag[attributes](children), text elements quoted.
    juce::String describeTree (const juce::XmlElement& e)
    {
        if (e.isTextElement())
            return "'" + e.getText() + "'";

        juce::String s (e.getTagName());
        s << "[";
        for (int i = 0; i < e.getNumAttributes(); ++i)
            s << (i > 0 ? " " : "") << e.getAttributeName (i) << "=\"" << e.getAttributeValue (i) << "\"";
        s << "]";

        if (e.getNumChildElements() > 0)
        {
            s << "(";
            bool first = true;
            for (auto* child : e.getChildIterator())
            {
                s << (first ? "" : ",") << describeTree (*child);
                first = false;
            }
            s << ")";
        }
        return s;
    }

    struct TreeCase
    {
        const char* text;
        const char* tree;
        bool asTheFrameworkReadsIt = true;   // else: line ends in values and CDATA made "\n", as XML has them
    };

    // What the framework's parser makes of the same well-formed text.
    const TreeCase acceptedDocuments[] = {
        { "<a/>", "a[]" },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- x -->\n<?pi?>\n<a>\r\n  <b v=\"1\"/>\r\n</a>\n<!-- after -->\n<?end?>\n", "a[](b[v=\"1\"])" },
        { "<a x='1' y = \"2\" z=\"\"></a >", "a[x=\"1\" y=\"2\" z=\"\"]" },
        { "<a v=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#X43;&#x1F600;\"/>", "a[v=\"<>&\"'ABC\xf0\x9f\x98\x80\"]" },
        { "<a v=\"1\n\t2\" w='say \"hi\"' u=\"/>\" t='</a>'/>", "a[v=\"1\n\t2\" w=\"say \"hi\"\" u=\"/>\" t=\"</a>\"]" },
        { "<a v=\"1\r\n2\r3&#13;\"/>", "a[v=\"1\n2\n3\r\"]", false },
        { "<a>text &amp; more</a>", "a[]('text & more')" },
        { "<a> lead <!-- c --> tail </a>", "a[](' lead  tail ')" },
        { "<a>one\r\ntwo\rthree&#13;</a>", "a[]('one\ntwo\nthree\r')" },
        { "<a>  <!-- only space --> \n </a>", "a[]" },
        { "<a>&#32;&#9;</a>", "a[]" },
        { "<a>x<![CDATA[ <b>&amp;\n]]>y<![CDATA[]]>  <![CDATA[z]]></a>", "a[]('x',' <b>&amp;\n','y','','z')" },
        { "<a><![CDATA[1\r\n2\r3]]></a>", "a[]('1\n2\n3')", false },
        { "<a><b><c/></b>t<b/></a>", "a[](b[](c[]),'t',b[])" },
        { "<n:a-b.c_d e:f='1'/>", "n:a-b.c_d[e:f=\"1\"]" },
        { "<a x0='1' x1='1' x2='1' x3='1' x4='1' x5='1' x6='1' x7='1' x8='1' x9='1'/>",
          "a[x0=\"1\" x1=\"1\" x2=\"1\" x3=\"1\" x4=\"1\" x5=\"1\" x6=\"1\" x7=\"1\" x8=\"1\" x9=\"1\"]" },
        { "<a>\xc3\xbc\xe2\x80\x83</a>", "a[]('\xc3\xbc\xe2\x80\x83')" },
    };

    struct RefusalCase
    {
        const char* name;
        std::string bytes;
        const char* error;
    };

    TEST (XmlFiles, BuildsTheTreeOfWellFormedDocuments)
    {
        for (const auto& c : acceptedDocuments)
        {
            const auto result = readTree (c.text);
            ASSERT_TRUE (result) << c.text << ": " << result.error;
            EXPECT_EQ (describeTree (*result.document), juce::String::fromUTF8 (c.tree)) << c.text;
        }
    }

    TEST (XmlFiles, RefusesEachClassOfFaultWithItsReason)
    {
        const RefusalCase cases[] = {
            // The framework takes these for UTF-8 and keeps them; UTF-16 it
            // converts unit by unit, a surrogate to an encoded surrogate.
            { "an overlong form", "<a>\xc0\xaf</a>", "not valid UTF-8" },
            { "an encoded surrogate", "<a>\xed\xa0\x80</a>", "not valid UTF-8" },
            { "a UTF-16 file with a lone surrogate", std::string ("\xff\xfe<\0a\0>\0\x00\xd8<\0/\0a\0>\0", 18), "not valid UTF-16" },
            { "a control character", "<a>\x01</a>", "not well-formed XML (a control character)" },
            { "a PI in an element", "<a><?x?></a>", "processing instruction" },
            { "a PI in text", "<a>t<?x?></a>", "processing instruction" },
            { "a doctype", "<!DOCTYPE a><a/>", "document type declaration" },
            { "a declaration in an element", "<a><!ELEMENT a ANY></a>", "document type declaration" },
            { "a doctype after the document element", "<a/><!DOCTYPE a>", "document type declaration" },
            { "a lower-case doctype", "<!doctype a><a/>", "document type declaration" },
            { "an entity declaration in an element", "<a><!ENTITY e 'x'></a>", "document type declaration" },
            { "a doctype in an element", "<a><!DOCTYPE a></a>", "document type declaration" },
            { "an unterminated reference", "<a>&#x41</a>", "malformed character reference" },
            { "a reference to nothing", "<a v='&#0;'/>", "malformed character reference" },
            { "a surrogate reference", "<a>&#xDFFF;</a>", "malformed character reference" },
            { "a reference too large", "<a>&#99999999999999999999;</a>", "malformed character reference" },
            { "65 levels", nested (65).toStdString(), "nested too deeply" },
            { "an unknown entity", "<a>&nbsp;</a>", "not well-formed XML (an unknown entity)" },
            { "an entity name in another case", "<a>&AMP;</a>", "an unknown entity" },
            { "a bare ampersand", "<a>a & b</a>", "an unterminated entity reference" },
            { "mismatched end tag", "<a><b></c></a>", "does not match" },
            { "unclosed element", "<a><b/>", "never closed" },
            { "unterminated tag", "<a x='1'", "unterminated" },
            { "unterminated value", "<a x='1/>", "The file ends early (an unterminated attribute value, at byte 6)" },
            { "unterminated comment", "<a><!-- x</a>", "unterminated comment" },
            { "a bad reference in an unterminated comment", "<a><!-- &bogus;", "unterminated comment" },
            { "a bad reference in an unterminated CDATA section", "<a><![CDATA[ &bogus;", "unterminated CDATA" },
            { "unterminated CDATA", "<a><![CDATA[x</a>", "unterminated CDATA" },
            { "an unquoted value", "<a x=1/>", "a malformed attribute, at byte 5" },
            { "attributes run together", "<a x='1'y='2'/>", "a malformed attribute, at byte 8" },
            { "a repeated attribute", "<a x='1' x='2'/>", "twice" },
            { "too many attributes", withAttributes (65).toStdString(), "too many attributes" },
            { "a space after '<'", "< a/>", "a '<' that starts no markup" },
            { "a second document element", "<a/><b/>", "after the document element" },
            { "text after the document element", "<a/>x", "after the document element" },
            { "text before the document element", "x<a/>", "text before the document element" },
            { "nothing", "", "no document element" },
            { "only a comment", "<!-- -->", "no document element" },
            { "a repeated attribute before deep nesting", ("<a><b x='1' x='2'/>" + nested (70) + "</a>").toStdString(), "twice" },
            { "deep nesting before the document element's repeated attribute", ("<a x='1' x='2'>" + nested (70) + "</a>").toStdString(), "nested too deeply" },
        };

        const auto file = juce::File::createTempFile ("refusal");

        for (const auto& c : cases)
        {
            const auto result = readTree (c.bytes);
            EXPECT_FALSE (result) << c.name;
            EXPECT_THAT (result.error.toStdString(), ::testing::HasSubstr (c.error)) << c.name;

            // Read from a file as the parameter load reads it, the content
            // checked by the load's walk over the children: the same refusal.
            ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
            const auto whole = XmlFiles::readDocument (file);
            auto walked = XmlFiles::readDocumentFile (file);
            auto walkError = walked.error;
            if (walked)
            {
                XmlFiles::ChildWalk walk (*walked.document);
                while (walk.next()) {}
                EXPECT_TRUE (walk.failed()) << c.name;
                walkError = walk.error();
            }
            EXPECT_FALSE (whole) << c.name;
            EXPECT_EQ (walkError, whole.error) << c.name;
        }

        file.deleteFile();
    }

    // UTF-8 text as UTF-16 code units (the text is valid UTF-8; U+0000 kept).
    std::u16string utf16Of (const std::string& utf8)
    {
        std::u16string out;
        for (size_t i = 0; i < utf8.size();)
        {
            const auto c = (unsigned char) utf8[i];
            const int length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
            std::uint32_t code = length == 1 ? c : (c & (0x3f >> (length - 1)));
            for (int k = 1; k < length; ++k)
                code = (code << 6) | ((unsigned char) utf8[i + (size_t) k] & 0x3f);
            i += (size_t) length;

            if (code >= 0x10000)
            {
                out += (char16_t) (0xd800 + ((code - 0x10000) >> 10));
                out += (char16_t) (0xdc00 + ((code - 0x10000) & 0x3ff));
            }
            else
            {
                out += (char16_t) code;
            }
        }
        return out;
    }

    std::string bytesOf (const std::u16string& units, bool bigEndian, bool byteOrderMark)
    {
        std::string bytes;
        const auto put = [&] (char16_t u)
        {
            const auto high = (char) (u >> 8), low = (char) (u & 0xff);
            bytes += bigEndian ? high : low;
            bytes += bigEndian ? low : high;
        };
        if (byteOrderMark)
            put (0xfeff);
        for (const auto u : units)
            put (u);
        return bytes;
    }

    // The same document in UTF-8 and in UTF-16 of either byte order, with a
    // byte order mark or without: the same tree, or the same refusal.
    TEST (XmlFiles, UTF16DocumentsReadAsTheSameDocumentInUTF8)
    {
        const std::string documents[] = {
            "<a v='1'/>",
            "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>\xc3\xbc \xe2\x82\xac \xf0\x9f\x98\x80</a>",
            "<a v='\xf0\x9f\x8e\xb5\xf4\x8f\xbf\xbf'>x</a>",
            "<a \xf0\x90\x80\x80='1'/>",
            std::string ("<a/>\0garbage<b>", 15),
            std::string ("<a>\0</a>", 8),
            "<a>\x01</a>",
            "<!DOCTYPE a><a/>",
            "<a>&bogus;</a>",
            "<a><!-- &- &- --></a>",
            "<a x='1/>",
            "<a/><b/>",
            "<a>&#x1F600;</a>",
        };

        for (const auto& utf8 : documents)
        {
            const auto expected = readTree (utf8);
            const auto units = utf16Of (utf8);

            for (const bool bigEndian : { false, true })
            {
                for (const bool byteOrderMark : { true, false })
                {
                    const auto what = juce::String::fromUTF8 (utf8.c_str()) + (bigEndian ? " big-endian" : " little-endian")
                                      + (byteOrderMark ? " with" : " without") + " a byte order mark";
                    const auto read = readTree (bytesOf (units, bigEndian, byteOrderMark));
                    EXPECT_EQ (read.error, expected.error) << what;
                    ASSERT_EQ ((bool) read, (bool) expected) << what;
                    if (expected)
                        EXPECT_EQ (describeTree (*read.document), describeTree (*expected.document)) << what;
                }
            }
        }

        // What UTF-16 cannot hold: a surrogate without its partner, an odd byte.
        const std::string broken[] = {
            std::string ("\xff\xfe<\0a\0>\0\x00\xd8<\0/\0a\0>\0", 18),
            std::string ("\xff\xfe<\0a\0>\0\x00\xdc\x00\xd8<\0/\0a\0>\0", 20),
            std::string ("\xfe\xff\0<\0a\0/\0>\0", 11),
        };
        for (const auto& bytes : broken)
            EXPECT_EQ (readTree (bytes).error, "The file is not valid UTF-16 text");
    }

    // The character check reads long runs of text many bytes at a time: a
    // fault, a byte that makes the text not UTF-8 (the whole text then read
    // as Windows-1252, as the framework reads it) or a reference is found at
    // every place in such a run, whatever its position within the run or
    // after it.
    TEST (XmlFiles, FindsAFaultOrAReferenceAnywhereInALongText)
    {
        struct Insert
        {
            const char* name;
            std::string bytes;
            const char* error;   // null: accepted, read as `read`
            const char* read = nullptr;
        };

        const Insert inserts[] = {
            { "a control character", "\x01", "a control character" },
            { "a DEL-less escape byte", "\x1b", "a control character" },
            { "a stray continuation byte", "\x80", nullptr, "\xe2\x82\xac" },
            { "a byte never in UTF-8", "\xff", nullptr, "\xc3\xbf" },
            { "a truncated sequence", "\xe2\x82", nullptr, "\xc3\xa2\xe2\x80\x9a" },
            { "an overlong form", "\xc0\xaf", "not valid UTF-8" },
            { "a valid sequence", "\xc3\xbc", nullptr, "\xc3\xbc" },
            { "a reference", "&amp;", nullptr, "&" },
        };

        const std::string filler (200, 'x');

        for (const auto& insert : inserts)
        {
            for (size_t at = 0; at <= filler.size(); ++at)
            {
                const auto text = "<a>" + filler.substr (0, at) + insert.bytes + filler.substr (at) + "</a>";
                const auto result = readBytes (text);

                if (insert.error != nullptr)
                {
                    EXPECT_FALSE (result) << insert.name << " at " << at;
                    EXPECT_THAT (result.error.toStdString(), ::testing::HasSubstr (insert.error)) << insert.name << " at " << at;
                    continue;
                }

                ASSERT_TRUE (result) << insert.name << " at " << at << ": " << result.error;
                juce::String error;
                EXPECT_EQ (result.document->toXmlElement (error)->getAllSubText().toStdString(),
                           filler.substr (0, at) + insert.read + filler.substr (at)) << insert.name << " at " << at;
            }
        }
    }

    // The processor time of pugixml's parse of a copy of the bytes, nothing checked.
    double parseTime (const std::string& bytes)
    {
        return fastestCpuSeconds ([&bytes]
        {
            std::string copy (bytes);
            pugi::xml_document document;
            document.load_buffer_inplace (copy.data(), copy.size(), pugi::parse_default | pugi::parse_fragment);
        });
    }

    // Files whose every '&' needs a second look (one that is no reference,
    // or "&#X", is fine only inside a comment, a CDATA section or a
    // processing instruction): the reading time (the processor's, of the
    // fastest of several runs) grows with the file, ten times the file in far
    // less than a hundred times the time (or than ten times what pugixml's
    // parse grows by, should the larger tree outgrow the caches). Read whole
    // from the start for every '&', the larger file takes about a hundred
    // times as long.
    TEST (XmlFiles, ReadingTimeGrowsLinearlyWithTheReferencesToLookAt)
    {
        struct Case
        {
            const char* name;
            const char* before;
            const char* unit;      // repeated
            const char* after;
            int count;             // of the smaller file
            bool accepted;
        };

        const Case cases[] = {
            { "'&-' in a comment", "<r><!-- ", "&-", " --></r>", 5000, true },
            { "'& ' in a CDATA section", "<r><![CDATA[", "& ", "]]></r>", 5000, true },
            { "'&' in a processing instruction before the element", "<?x ", "&", "?><r/>", 10000, true },
            // Many elements: their tree outgrows the caches, so the smaller
            // file is large enough for that too.
            { "upper-case hexadecimal references", "<r>", "<a>&#X41;</a>", "</r>", 20000, true },
            { "references in attribute values between comments", "<r>", "<a v='&#X42;'/><!--&-->", "</r>", 20000, true },
            { "a bad reference after many good ones", "<r>", "<a>&#X41;&amp;</a>", "&bogus;</r>", 20000, false },
        };

        for (const auto& c : cases)
        {
            const auto file = [&c] (int count)
            {
                std::string text (c.before);
                for (int i = 0; i < count; ++i)
                    text += c.unit;
                return text + c.after;
            };

            const auto small = file (c.count), large = file (10 * c.count);
            ASSERT_EQ ((bool) readBytes (small), c.accepted) << c.name << ": " << readBytes (small).error;
            const auto smallTime = fastestCpuSeconds ([&] { readBytes (small); });

            // On a machine whose caches the larger tree outgrows, pugixml's
            // own parse of the same bytes grows by more than ten times too:
            // the reader may grow as it does, never ten times more.
            const auto parserGrowth = parseTime (large) / parseTime (small);
            const auto bound = 3 * std::max (10.0, parserGrowth) * smallTime;

            bool accepted = false;
            const auto largeTime = fastestCpuSeconds ([&] { accepted = (bool) readBytes (large); }, 7, 3 * bound);
            EXPECT_EQ (accepted, c.accepted) << c.name;
            EXPECT_LT (largeTime, bound)
                << c.name << ": " << small.size() << " bytes in " << smallTime * 1e6 << " us, "
                << large.size() << " bytes in " << largeTime * 1e6 << " us; pugixml's parse grew " << parserGrowth << " times";
        }
    }

    // Every prefix of a document is refused, except those that end after
    // the document element, which give the whole tree. A prefix that ends
    // inside markup is said to end early, wherever it is cut.
    TEST (XmlFiles, EveryTruncationIsRefusedSafely)
    {
        const std::string text = "<?xml version=\"1.0\"?><!-- c --><a x=\"1&amp;2\" y='\xc3\xbc'><b z = \"4\" ></b>t&#65;\xe2\x82\xac"
                                 "<![CDATA[c]]><!--k--></a>\n";
        const auto complete = text.find ("</a>") + 4;
        const auto whole = readTree (text);
        ASSERT_TRUE (whole) << whole.error;
        int endsEarly = 0;

        for (size_t length = 0; length <= text.size(); ++length)
        {
            const auto result = readTree (text.substr (0, length));
            EXPECT_EQ ((bool) result, length >= complete) << length << ": " << result.error;
            EXPECT_EQ (result.error.isEmpty(), length >= complete) << length;
            if (result.error.startsWith ("The file ends early ("))
                ++endsEarly;
            else if (! result)
                EXPECT_EQ (result.error, "The file is not well-formed XML (no document element)") << length;
            if (result)
                EXPECT_TRUE (result.document->isEquivalentTo (whole.document.get(), false));
        }

        // All but the empty text and the two that end between the prolog's parts.
        EXPECT_EQ (endsEarly, (int) complete - 3);
    }

    // Our tree against the framework parser's for the same text.
    void expectSameTreeAsTheFramework (const juce::String& text, const juce::String& what)
    {
        const auto ours = readTree (text.toStdString());
        ASSERT_TRUE (ours) << what << ": " << ours.error;

        juce::XmlDocument parser (text);
        const auto theirs = parser.getDocumentElement();
        ASSERT_NE (theirs, nullptr) << what << ": " << parser.getLastParseError();
        EXPECT_TRUE (parser.getLastParseError().isEmpty()) << what;
        EXPECT_TRUE (ours.document->isEquivalentTo (theirs.get(), false))
            << what << "\nours:   " << describeTree (*ours.document) << "\ntheirs: " << describeTree (*theirs);
    }

    TEST (XmlFiles, TreesAreTheFrameworkParsersTrees)
    {
        for (const auto& c : acceptedDocuments)
            if (c.asTheFrameworkReadsIt)
                expectSameTreeAsTheFramework (juce::String::fromUTF8 (c.text), c.text);

        for (const auto* path : { "tests/fixtures/parameter/golden-load.parameter", "tests/fixtures/parameter/golden-save.parameter",
                                  "fuzz/corpus/fuzz_xml_document/room.curve" })
            expectSameTreeAsTheFramework (juce::File (VELD72_SOURCE_DIR).getChildFile (path).loadFileAsString(), path);

        // A document as a parameter save writes it, values that need escaping included.
        juce::XmlElement document ("allValue");
        for (int i = 0; i < 3000; ++i)
            document.createNewChildElement ((i % 2 == 0 ? "amp" : "fft1") + juce::String (i))
                ->setAttribute (i % 2 == 0 ? "ampValue" : "fftValue", i % 7 == 0 ? juce::String::fromUTF8 ("a<&>\"'\t\n\xc3\xbc") : juce::String (-i * 37));
        document.createNewChildElement ("textNote")->setAttribute ("textNote", "line one\r\nline two");
        expectSameTreeAsTheFramework (document.toString (XmlFiles::documentFormat()), "a written document");
    }

    // The document as the parameter load walks it: the element children in
    // order, pugixml's nodes, values decoded.
    TEST (XmlFiles, DocumentsGiveTheirElementsInOrder)
    {
        const auto result = readBytes ("<r><a x='1' y='&lt;&#x42;'/>t&amp;<!-- c -->u<b><c/></b></r>");
        ASSERT_TRUE (result) << result.error;

        std::vector<std::string> seen;
        pugi::xml_node a;
        XmlFiles::ChildWalk walk (*result.document);
        while (walk.next())
        {
            if (seen.empty())
                a = walk.child();
            seen.emplace_back (walk.child().name());
        }
        EXPECT_FALSE (walk.failed()) << walk.error();
        EXPECT_EQ (seen, (std::vector<std::string> { "a", "b" }));

        EXPECT_STREQ (a.attribute ("y").value(), "<B");
        EXPECT_FALSE (a.attribute ("z"));
    }

    TEST (XmlFiles, ReadsFilesWithinTheSizeLimit)
    {
        const auto dir = juce::File::createTempFile ("xmlread");
        ASSERT_TRUE (dir.createDirectory());
        const auto file = dir.getChildFile ("doc.xml");

        EXPECT_FALSE (XmlFiles::readDocument (file));
        EXPECT_EQ (XmlFiles::readDocument (file).error, "The file doesn't exist");

        // A byte order mark is fine.
        ASSERT_TRUE (file.replaceWithText ("<root><child v=\"1\"/></root>", false, true));
        const auto read = XmlFiles::readDocument (file);
        ASSERT_TRUE (read) << read.error;
        EXPECT_EQ (read.document->getTagName(), "root");
        EXPECT_EQ (read.document->getChildByName ("child")->getIntAttribute ("v"), 1);

        EXPECT_FALSE (XmlFiles::readDocument (file, 10));
        EXPECT_EQ (XmlFiles::readDocument (file, 10).error, "The file is too large");

        // A UTF-16 file with its byte order mark is converted, a file that is
        // not UTF-8 (a byte no sequence starts with, a truncated sequence)
        // read as Windows-1252, where a byte that names no character is a
        // control character; a NUL byte refused, in Windows-1252 text too.
        const struct { const char* bytes; size_t size; const char* value; } encodings[] = {
            { "\xff\xfe<\0a\0 \0v\0=\0'\0\xfc\0'\0/\0>\0", 22, "\xc3\xbc" },
            { "<a v='\xfc'/>", 10, "\xc3\xbc" },
            { "<a v='\xc3'/>", 10, "\xc3\x83" },
            { "<a v='\xf4\x90\x80\x80'/>", 13, nullptr },
            { "<a v='\xfc'/>\0", 11, nullptr },
            { "\xef\xbb\xbf<a v='\xc3\xbc'/>", 14, "\xc3\xbc" },
            { "\xef\xbb\xbf<a v='\xfc'/>", 13, "\xc3\xbc" },
            { "<a v='1'/>\0<b/>", 15, nullptr },
            { "\xef\xbb\xbf", 3, nullptr },
            { "\xff\xfe", 2, nullptr },
            { "\xff\xfe<\0a\0/", 5, nullptr },
        };
        for (const auto& e : encodings)
        {
            ASSERT_TRUE (file.replaceWithData (e.bytes, e.size));
            const auto read = XmlFiles::readDocument (file);
            EXPECT_EQ ((bool) read, e.value != nullptr) << juce::String (e.bytes).toStdString() << ": " << read.error;
            if (read && e.value != nullptr)
                EXPECT_EQ (read.document->getStringAttribute ("v"), juce::String::fromUTF8 (e.value));
        }

        juce::Random random (72);
        juce::MemoryBlock garbage (4096);
        random.fillBitsRandomly (garbage.getData(), garbage.getSize());
        static_cast<char*> (garbage.getData())[0] = '<';
        ASSERT_TRUE (file.replaceWithData (garbage.getData(), garbage.getSize()));
        EXPECT_FALSE (XmlFiles::readDocument (file));

        dir.deleteRecursively();
    }

   #if ! defined (_WIN32)
    // A field of /proc/self/status in kB, or -1.
    long statusKilobytes (const std::string& field)
    {
        std::ifstream status ("/proc/self/status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind (field + ":", 0) == 0)
                return std::stol (line.substr (field.size() + 1));
        return -1;
    }

    // Whether a sanitizer's allocator and shadow memory count in the peak.
    bool underMemorySanitizer()
    {
       #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
        return true;
       #elif defined (__has_feature)
        #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
        return true;
        #endif
       #endif
        return false;
    }

    // Reads the file in a child process whose peak resident size is first
    // reset to its present size, so that nothing the test process did
    // before counts: how much the peak grew (bytes), and the refusal.
    struct PeakReport
    {
        bool measured = false;
        juce::int64 growth = 0;
        bool accepted = false;
        bool tooLarge = false;
    };

    PeakReport readInChild (const juce::File& file)
    {
        int fromChild[2];
        if (pipe (fromChild) != 0)
            return {};
        const auto child = fork();
        if (child < 0)
            return {};

        if (child == 0)
        {
            close (fromChild[0]);
            long report[3] = { -1, -1, 0 };   // resident size before, peak after (kB), 0 accepted / 1 too large / 2 other
            if (std::ofstream ("/proc/self/clear_refs") << "5" << std::flush)
            {
                report[0] = statusKilobytes ("VmRSS");
                const auto parsed = XmlFiles::readDocumentFile (file);
                report[1] = statusKilobytes ("VmHWM");
                report[2] = parsed ? 0 : (parsed.error == "The file is too large" ? 1 : 2);
            }
            [[maybe_unused]] const auto written = write (fromChild[1], report, sizeof (report));
            _exit (0);
        }

        close (fromChild[1]);
        long report[3] = {};
        const auto got = read (fromChild[0], report, sizeof (report));
        close (fromChild[0]);
        int status = 0;
        waitpid (child, &status, 0);

        if (got != (ssize_t) sizeof (report) || report[0] < 0)
            return {};
        return { true, (juce::int64) (report[1] - report[0]) * 1024, report[2] == 0, report[2] == 1 };
    }

    // The largest file accepted, all empty elements (eight million of them,
    // whose tree would take some fifteen times the text): reading it raises
    // the peak resident size by at most four times its size before it is
    // refused.
    TEST (XmlFiles, TheLargestFileOfEmptyElementsRaisesThePeakByAtMostFourTimesItsSize)
    {
        // A sanitizer's allocator and shadow memory hold memory of their own:
        // there the file is still refused, but the peak is not the reader's alone.
        const auto peakIsTheReaders = ! underMemorySanitizer();

        const auto file = juce::File::createTempFile ("empty-elements.xml");
        {
            std::string text ("<r>");
            text.reserve ((size_t) XmlFiles::maxDocumentBytes);
            while (text.size() + 8 <= (size_t) XmlFiles::maxDocumentBytes)
                text += "<a/>";
            text += "</r>";
            ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        }
        const auto size = file.getSize();
        ASSERT_GT (size, XmlFiles::maxDocumentBytes - 8);

        const auto report = readInChild (file);
        file.deleteFile();

        if (! report.measured)
            GTEST_SKIP() << "the kernel cannot reset the peak resident size";

        EXPECT_TRUE (report.tooLarge) << "refused as too large";
        if (! peakIsTheReaders)
            return;
        EXPECT_LE (report.growth, 4 * size) << "peak grew by " << report.growth / (1024 * 1024) << " MiB for a file of " << size / (1024 * 1024) << " MiB";
    }

    // Files whose text is converted before it is read (UTF-16, and text that
    // is not UTF-8, read as Windows-1252): the converted text is held to the
    // largest file's size too, so reading any file holds at most the file,
    // a text of at most maxDocumentBytes and a tree of at most maxTreeBytes.
    TEST (XmlFiles, ConvertedTextsAreHeldToTheLargestFilesSize)
    {
        const auto peakIsTheReaders = ! underMemorySanitizer();
        const auto largest = (size_t) XmlFiles::maxDocumentBytes;

        struct Case
        {
            const char* name;
            std::string before, unit, after;
            size_t size;          // of the file, about
            bool accepted;
        };

        const Case cases[] = {
            // Each byte 0x80 becomes the three bytes of the euro sign.
            { "the longest Windows-1252 text accepted", "<r v='", "\x80", "'/>", largest / 3 - 16, true },
            { "Windows-1252 text that becomes too long", "<r v='", "\x80", "'/>", largest, false },
            // Each character of U+0800 and above takes two bytes in UTF-16, three in UTF-8.
            { "UTF-16 text that becomes too long", bytesOf (utf16Of ("<r v='"), false, true), bytesOf (utf16Of ("\xe2\x82\xac"), false, false),
              bytesOf (utf16Of ("'/>"), false, false), largest, false },
            { "the longest UTF-16 text accepted", bytesOf (utf16Of ("<r v='"), false, true), bytesOf (utf16Of ("\xc3\xbc"), false, false),
              bytesOf (utf16Of ("'/>"), false, false), largest - 32, true },
        };

        for (const auto& c : cases)
        {
            const auto file = juce::File::createTempFile ("converted.xml");
            {
                std::string text (c.before);
                text.reserve (c.size + 16);
                while (text.size() + c.unit.size() + c.after.size() <= c.size)
                    text += c.unit;
                text += c.after;
                ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
            }
            const auto size = file.getSize();
            const auto report = readInChild (file);
            file.deleteFile();

            if (! report.measured)
                GTEST_SKIP() << "the kernel cannot reset the peak resident size";

            EXPECT_EQ (report.accepted, c.accepted) << c.name;
            EXPECT_EQ (report.tooLarge, ! c.accepted) << c.name;
            if (peakIsTheReaders)
                EXPECT_LE (report.growth, size + XmlFiles::maxDocumentBytes + (juce::int64) XmlFiles::maxTreeBytes)
                    << c.name << ": peak grew by " << report.growth / (1024 * 1024) << " MiB for a file of " << size / (1024 * 1024) << " MiB";
            std::cout << "[ measured ] " << c.name << ": " << size / 1024 << " kB file, peak +" << report.growth / 1024 << " kB\n";
        }
    }
   #endif

    //==========================================================================
    class SafeWrite : public ::testing::Test
    {
    protected:
        juce::File dir;
        juce::XmlElement document { "circles" };

        void SetUp() override
        {
            dir = juce::File::createTempFile ("xmlwrite");
            ASSERT_TRUE (dir.createDirectory());
            for (int i = 0; i < 20; ++i)
                document.createNewChildElement ("circle" + juce::String (i))->setAttribute ("x", i * 10);
        }

        void TearDown() override { dir.deleteRecursively(); }

        juce::StringArray filesInDir() const
        {
            juce::StringArray names;
            for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
                names.add (f.getFileName());
            names.sort (false);
            return names;
        }
    };

    TEST_F (SafeWrite, WritesTheDocumentAndReplacesTheOldFile)
    {
        const auto target = dir.getChildFile ("a.curve");
        ASSERT_TRUE (target.replaceWithText ("old"));

        const auto result = XmlFiles::writeDocumentSafely (document, target);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const auto text = target.loadFileAsString();
        EXPECT_EQ (text, document.toString (XmlFiles::documentFormat()));
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n \r\n<circles>"));
        EXPECT_EQ (filesInDir(), juce::StringArray ("a.curve"));
    }

    TEST_F (SafeWrite, AFailedWriteKeepsTheOldFile)
    {
        const auto target = dir.getChildFile ("a.curve");
        ASSERT_TRUE (target.replaceWithText ("old"));

        const auto plainFile = dir.getChildFile ("plain");
        ASSERT_TRUE (plainFile.replaceWithText ("x"));
        ASSERT_TRUE (dir.getChildFile ("folder").createDirectory());

        EXPECT_TRUE (XmlFiles::writeDocumentSafely (document, plainFile.getChildFile ("b.curve")).failed());
        EXPECT_TRUE (XmlFiles::writeDocumentSafely (document, dir.getChildFile ("missing").getChildFile ("b.curve")).failed());
        EXPECT_TRUE (XmlFiles::writeDocumentSafely (document, dir.getChildFile ("folder")).failed());

       #if ! defined (_WIN32)
        // A file size limit makes the write come up short without any error
        // from the stream, as a full disk does (POSIX only).
        rlimit previous {};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit tiny = previous;
        tiny.rlim_cur = 100;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);

        const auto result = XmlFiles::writeDocumentSafely (document, target);

        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_TRUE (result.failed());
        EXPECT_THAT (result.getErrorMessage().toStdString(), ::testing::HasSubstr ("disk full"));
       #endif
        EXPECT_EQ (target.loadFileAsString(), "old");
        EXPECT_EQ (filesInDir(), juce::StringArray ("a.curve", "folder", "plain"));
    }

    TEST (XmlFiles, ChildListKeepsOrderInOnePass)
    {
        juce::XmlElement root ("root");
        root.createNewChildElement ("existing");

        XmlFiles::ChildList children;
        for (int i = 0; i < 5000; ++i)
            children.add ("c" + juce::String (i));
        children.prependTo (root);

        int index = 0;
        for (auto* child : root.getChildIterator())
        {
            const auto expected = index < 5000 ? "c" + juce::String (index) : juce::String ("existing");
            EXPECT_EQ (child->getTagName(), expected);
            if (child->getTagName() != expected)
                break;
            ++index;
        }
        EXPECT_EQ (index, 5001);
    }
}
