#include "model/XmlFiles.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace XmlFiles
{

namespace
{
    enum class Refusal { none, utf8, processingInstruction, characterReference, declaration, nesting, malformed };

    // Why a text is refused: the kind, for a malformed text what is wrong,
    // and where pugixml stopped (-1 when no place is known).
    struct Failure
    {
        Refusal refusal = Refusal::none;
        const char* why = "";
        std::ptrdiff_t offset = -1;

        bool failed() const noexcept { return refusal != Refusal::none; }
    };

    Failure malformed (const char* why, std::ptrdiff_t offset = -1) noexcept { return { Refusal::malformed, why, offset }; }

    juce::String describe (const Failure& failure)
    {
        switch (failure.refusal)
        {
            case Refusal::utf8:                  return TRANS ("The file is not valid UTF-8 text");
            case Refusal::processingInstruction: return TRANS ("The file holds a processing instruction inside its elements, which is not accepted");
            case Refusal::characterReference:    return TRANS ("The file holds a malformed character reference");
            case Refusal::declaration:           return TRANS ("The file holds a document type declaration, which is not accepted");
            case Refusal::nesting:               return TRANS ("The file's elements are nested too deeply");
            case Refusal::none:
            case Refusal::malformed:             break;
        }

        juce::String why (failure.why);
        if (failure.offset >= 0)
            why << ", " << TRANS ("at byte") << " " << juce::String ((juce::int64) failure.offset);
        return TRANS ("The file is not well-formed XML") + " (" + why + ")";
    }

    // The length of the well-formed UTF-8 sequence at p (no overlong forms,
    // no surrogates, nothing above U+10FFFF), or 0.
    int sequenceLength (const unsigned char* p, const unsigned char* end) noexcept
    {
        const auto c = p[0];
        if (c < 0x80)
            return 1;

        int length = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (c >= 0xc2 && c <= 0xdf)       length = 2;
        else if (c == 0xe0)               { length = 3; low = 0xa0; }
        else if (c >= 0xe1 && c <= 0xec)  length = 3;
        else if (c == 0xed)               { length = 3; high = 0x9f; }
        else if (c >= 0xee && c <= 0xef)  length = 3;
        else if (c == 0xf0)               { length = 4; low = 0x90; }
        else if (c >= 0xf1 && c <= 0xf3)  length = 4;
        else if (c == 0xf4)               { length = 4; high = 0x8f; }
        else                              return 0;

        if (end - p < length || p[1] < low || p[1] > high)
            return 0;

        for (int i = 2; i < length; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return 0;

        return length;
    }

    // What a run of bytes holds, sixteen bytes a lane.
    struct Scan
    {
        bool plain;       // none at or above 0x80, none below 0x20 but tab, line feed and carriage return
        bool ampersand;   // one of them is '&'
    };

   #if defined (__SSE2__)
    template <int lanes>
    Scan scanLanes (const unsigned char* p) noexcept
    {
        auto special = _mm_setzero_si128();
        auto ampersands = _mm_setzero_si128();

        for (int lane = 0; lane < lanes; ++lane)
        {
            const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + 16 * lane));
            const auto belowBlank = _mm_cmplt_epi8 (v, _mm_set1_epi8 (0x20));   // signed: 0x80 and above count too
            const auto lineCharacters = _mm_or_si128 (_mm_or_si128 (_mm_cmpeq_epi8 (v, _mm_set1_epi8 ('\t')),
                                                                    _mm_cmpeq_epi8 (v, _mm_set1_epi8 ('\n'))),
                                                      _mm_cmpeq_epi8 (v, _mm_set1_epi8 ('\r')));
            special = _mm_or_si128 (special, _mm_andnot_si128 (lineCharacters, belowBlank));
            ampersands = _mm_or_si128 (ampersands, _mm_cmpeq_epi8 (v, _mm_set1_epi8 ('&')));
        }

        return { _mm_movemask_epi8 (special) == 0, _mm_movemask_epi8 (ampersands) != 0 };
    }
   #else
    template <int lanes>
    Scan scanLanes (const unsigned char* p) noexcept
    {
        Scan result { true, false };
        for (int i = 0; i < 16 * lanes; ++i)
        {
            result.plain = result.plain && p[i] < 0x80 && (p[i] >= 0x20 || p[i] == '\t' || p[i] == '\n' || p[i] == '\r');
            result.ampersand = result.ampersand || p[i] == '&';
        }
        return result;
    }
   #endif

    struct CharacterCheck
    {
        Failure failure;
        bool hasReferences = false;   // the text holds an '&'
    };

    // Valid UTF-8 and no control characters other than tab, line feed and
    // carriage return (the writer escapes the others as references).
    CharacterCheck checkCharacters (std::string_view text) noexcept
    {
        auto* p = reinterpret_cast<const unsigned char*> (text.data());
        const auto* const end = p + text.size();
        bool ampersand = false;

        while (p < end)
        {
            // Runs of plain text, the bulk of a document, sixty-four bytes
            // and then sixteen at a time.
            if (end - p >= 64)
            {
                if (const auto run = scanLanes<4> (p); run.plain)
                {
                    ampersand = ampersand || run.ampersand;
                    p += 64;
                    continue;
                }
            }

            if (end - p >= 16)
            {
                if (const auto run = scanLanes<1> (p); run.plain)
                {
                    ampersand = ampersand || run.ampersand;
                    p += 16;
                    continue;
                }
            }

            const auto c = *p;
            if (c >= 0x80)
            {
                const auto length = sequenceLength (p, end);
                if (length == 0)
                    return { { Refusal::utf8 } };
                p += length;
            }
            else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            {
                return { malformed ("a control character") };
            }
            else
            {
                ampersand = ampersand || c == '&';
                ++p;
            }
        }

        return { {}, ampersand };
    }

    bool isNamePart (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == ':' || c == '-' || c == '.' || (unsigned char) c >= 0x80;
    }

    void appendUtf8 (std::string& out, std::uint32_t c)
    {
        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3f));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
    }

    // Decodes the reference at p ('&'), appends its text to out and moves p
    // past its ';'. pugixml leaves references it does not know as they are
    // written; a document of ours holds none.
    Failure decodeReference (const char*& p, const char* end, std::string& out)
    {
        ++p;

        if (p < end && *p == '#')
        {
            ++p;
            const bool hex = p < end && (*p == 'x' || *p == 'X');
            if (hex)
                ++p;

            std::uint32_t value = 0;
            int digits = 0;

            for (; p < end && *p != ';'; ++p, ++digits)
            {
                const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                                      : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
                if (digit < 0)
                    return { Refusal::characterReference };

                value = juce::jmin<std::uint32_t> (value * (hex ? 16u : 10u) + (std::uint32_t) digit, 0x110000u);
            }

            if (p >= end || digits == 0 || value < 1 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return { Refusal::characterReference };

            ++p;
            appendUtf8 (out, value);
            return {};
        }

        const auto* const nameStart = p;
        while (p < end && isNamePart (*p))
            ++p;

        if (p >= end || *p != ';')
            return malformed ("an unterminated entity reference");

        const std::string_view name (nameStart, (size_t) (p - nameStart));
        ++p;

        if (name == "lt")        out += '<';
        else if (name == "gt")   out += '>';
        else if (name == "amp")  out += '&';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else                     return malformed ("an unknown entity");

        return {};
    }

    // An attribute value as the framework reads it (references decoded,
    // everything else as it is), or a text (the same, line ends "\r\n" and
    // "\r" made "\n").
    enum class Kind { value, text };

    Failure decode (const char* p, Kind kind, std::string& out)
    {
        out.clear();
        const auto* const end = p + std::strlen (p);

        while (p < end)
        {
            if (*p == '&')
            {
                if (const auto failure = decodeReference (p, end, out); failure.failed())
                    return failure;
            }
            else if (*p == '\r' && kind == Kind::text)
            {
                out += '\n';
                p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
            }
            else
            {
                out += *p++;
            }
        }

        return {};
    }

    // pugixml's reason, in the words of the other refusals.
    Failure parseFailure (const pugi::xml_parse_result& result, std::string_view text)
    {
        const auto offset = (std::ptrdiff_t) juce::jlimit<std::ptrdiff_t> (0, (std::ptrdiff_t) text.size(), result.offset);
        const bool atEnd = (size_t) offset + 1 >= text.size();

        const auto afterDeclarationStart = [&]
        {
            const auto open = text.rfind ('<', (size_t) offset);
            return open != std::string_view::npos && open + 1 < text.size() && text[open + 1] == '!';
        };

        switch (result.status)
        {
            case pugi::status_bad_doctype:          return { Refusal::declaration };
            case pugi::status_unrecognized_tag:     return afterDeclarationStart() ? Failure { Refusal::declaration }
                                                                                   : malformed ("a '<' that starts no markup", offset);
            case pugi::status_bad_pi:               return malformed ("a malformed processing instruction", offset);
            case pugi::status_bad_comment:          return malformed ("an unterminated comment", offset);
            case pugi::status_bad_cdata:            return malformed ("an unterminated CDATA section", offset);
            case pugi::status_bad_pcdata:           return malformed ("malformed text", offset);
            case pugi::status_bad_start_element:    return malformed (atEnd ? "an unterminated tag" : "a malformed start tag", offset);
            case pugi::status_bad_attribute:        return malformed ("a malformed attribute", offset);
            case pugi::status_bad_end_element:      return malformed ("a malformed end tag", offset);
            case pugi::status_end_element_mismatch: return malformed (atEnd ? "an element that is never closed"
                                                                            : "an end tag that does not match its start tag", offset);
            case pugi::status_no_document_element:  return malformed ("no document element");
            case pugi::status_out_of_memory:        return malformed ("too large to hold in memory");
            case pugi::status_ok:
            case pugi::status_file_not_found:
            case pugi::status_io_error:
            case pugi::status_internal_error:
            case pugi::status_append_invalid_root:  break;
        }

        return malformed (result.description(), offset);
    }

    Failure checkAttributes (pugi::xml_attribute first, bool hasReferences, std::string& scratch)
    {
        // Nearly every element has one attribute: that needs no comparison.
        if (! hasReferences && ! first.next_attribute())
            return {};

        std::uint32_t count = 0;

        for (auto a = first; a; a = a.next_attribute())
        {
            // The framework's element looks through its attributes on each
            // one added: their number stays small.
            if (++count > maxAttributesPerElement)
                return malformed ("an element with too many attributes");

            if (count > 1)
                for (auto b = first; b != a; b = b.next_attribute())
                    if (std::strcmp (a.name(), b.name()) == 0)
                        return malformed ("an attribute given twice");

            if (hasReferences && std::strchr (a.value(), '&') != nullptr)
            {
                if (const auto failure = decode (a.value(), Kind::value, scratch); failure.failed())
                    return failure;
                a.set_value (scratch.c_str());
            }
        }

        return {};
    }

    Failure checkAttributes (pugi::xml_node e, bool hasReferences, std::string& scratch)
    {
        return checkAttributes (e.first_attribute(), hasReferences, scratch);
    }

    // A node that is not an element, inside the document element.
    Failure checkNonElement (pugi::xml_node n, std::string& scratch)
    {
        switch (n.type())
        {
            case pugi::node_pcdata:
                if (std::strpbrk (n.value(), "&\r") != nullptr)
                {
                    const auto failure = decode (n.value(), Kind::text, scratch);
                    if (! failure.failed())
                        n.set_value (scratch.c_str());
                    return failure;
                }
                return {};

            case pugi::node_cdata:
                return {};

            case pugi::node_pi:
            case pugi::node_declaration:
                return { Refusal::processingInstruction };

            case pugi::node_element:
                jassertfalse;
                return {};

            case pugi::node_null: case pugi::node_document: case pugi::node_comment: case pugi::node_doctype:
                break;
        }

        return { Refusal::declaration };
    }

    // Everything under a node, in document order (pugixml's walk is
    // iterative), stopping at the first refusal. The node's children are at
    // level firstLevel (the document element is level 1).
    struct Walker : public pugi::xml_tree_walker
    {
        Walker (int level, int depthLimit, bool references)
            : firstLevel (level), maxDepth (depthLimit), hasReferences (references) {}

        bool for_each (pugi::xml_node& n) override
        {
            if (n.type() != pugi::node_element)
                failure = checkNonElement (n, scratch);
            else if (depth() + firstLevel > maxDepth)
                failure = { Refusal::nesting };
            else
                failure = checkAttributes (n, hasReferences, scratch);

            return ! failure.failed();
        }

        const int firstLevel, maxDepth;
        const bool hasReferences;
        Failure failure;
        std::string scratch;
    };

    // An element child of the document element (level 2), whose first
    // attribute is given, and everything in it.
    Failure checkElementChild (pugi::xml_node n, pugi::xml_attribute first, int maxDepth, bool hasReferences, std::string& scratch)
    {
        if (2 > maxDepth)
            return { Refusal::nesting };

        // Nearly every element has one attribute and nothing inside.
        if (hasReferences || first.next_attribute())
            if (const auto failure = checkAttributes (first, hasReferences, scratch); failure.failed())
                return failure;

        if (! n.first_child())
            return {};

        Walker walker (3, maxDepth, hasReferences);
        n.traverse (walker);
        return walker.failure;
    }

    juce::String toString (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    // The framework's tree of a checked document. The depth is bounded by
    // the check.
    class TreeBuilder
    {
    public:
        std::unique_ptr<juce::XmlElement> build (pugi::xml_node e)
        {
            const auto* const tag = e.name();
            auto made = std::make_unique<juce::XmlElement> (juce::CharPointer_UTF8 (tag), juce::CharPointer_UTF8 (tag + std::strlen (tag)));

            for (auto a = e.first_attribute(); a; a = a.next_attribute())
                made->setAttribute (identifierFor (a.name()), toString (a.value()));

            std::vector<std::unique_ptr<juce::XmlElement>> children;
            std::string text;
            bool inText = false;

            // Text runs that a comment split are one run, as the framework reads them.
            const auto flushText = [&]
            {
                if (inText)
                {
                    auto run = toString (text.c_str());
                    if (run.containsNonWhitespaceChars())
                        children.emplace_back (juce::XmlElement::createTextElement (run));
                }
                text.clear();
                inText = false;
            };

            for (auto c = e.first_child(); c; c = c.next_sibling())
            {
                switch (c.type())
                {
                    case pugi::node_pcdata:
                        text += c.value();
                        inText = true;
                        break;

                    case pugi::node_cdata:
                        flushText();
                        children.emplace_back (juce::XmlElement::createTextElement (toString (c.value())));
                        break;

                    case pugi::node_element:
                        flushText();
                        children.push_back (build (c));
                        break;

                    case pugi::node_null: case pugi::node_document: case pugi::node_comment:
                    case pugi::node_pi: case pugi::node_declaration: case pugi::node_doctype:
                        break;
                }
            }

            flushText();

            // Each child put in front of the others: one step per child.
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                made->prependChildElement (it->release());

            return made;
        }

    private:
        std::string lastName;
        juce::Identifier lastIdentifier;

        const juce::Identifier& identifierFor (const char* name)
        {
            if (lastIdentifier.isNull() || lastName != name)
            {
                lastName = name;
                lastIdentifier = juce::Identifier (toString (name));
            }
            return lastIdentifier;
        }
    };

    // Every element constructor puts its tag in the global string pool, a
    // sorted array: tags pooled in sorted order are appended instead of
    // inserted, which for a large document is many times faster.
    std::vector<juce::String> poolTags (pugi::xml_node root)
    {
        std::vector<std::string_view> tags;

        for (auto e = root;;)
        {
            if (e.type() == pugi::node_element)
                tags.emplace_back (e.name());

            if (auto child = e.first_child())
            {
                e = child;
                continue;
            }

            while (e != root && ! e.next_sibling())
                e = e.parent();

            if (e == root)
                break;

            e = e.next_sibling();
        }

        std::vector<juce::String> pooled;
        if (tags.size() <= 1024)
            return pooled;

        std::sort (tags.begin(), tags.end());
        tags.erase (std::unique (tags.begin(), tags.end()), tags.end());

        pooled.reserve (tags.size());
        for (const auto& tag : tags)
            pooled.push_back (juce::StringPool::getGlobalPool().getPooledString (
                juce::String (juce::CharPointer_UTF8 (tag.data()), juce::CharPointer_UTF8 (tag.data() + tag.size()))));
        return pooled;
    }
}

//==============================================================================
namespace
{
    // A document's text, followed by a zero byte that is not part of it and
    // the document's spare bytes.
    struct Text
    {
        juce::HeapBlock<char> bytes;
        std::size_t size = 0;

        std::string_view view() const noexcept { return { bytes.get(), size }; }

        static std::size_t allocationFor (std::size_t capacity) noexcept { return capacity + 1 + Document::spareBytes; }

        // The zero byte after the text, and the spare bytes zeroed.
        void end (std::size_t length) noexcept
        {
            size = length;
            std::memset (bytes.get() + size, 0, 1 + Document::spareBytes);
        }
    };

    Text textOf (const std::string& s)
    {
        Text text;
        text.bytes.malloc (Text::allocationFor (s.size()));
        std::memcpy (text.bytes.get(), s.data(), s.size());
        text.end (s.size());
        return text;
    }
}

class DocumentReader
{
public:
    // Texts of our documents hold no references; their line ends are "\r\n"
    // between the elements, where pugixml keeps no text.
    static constexpr unsigned int parseOptions = pugi::parse_cdata | pugi::parse_pi | pugi::parse_declaration
                                               | pugi::parse_doctype | pugi::parse_fragment;

    static DocumentResult read (Text text, int maxDepth, ContentCheck check)
    {
        const auto characters = checkCharacters (text.view());
        if (characters.failure.failed())
        {
            DocumentResult result;
            result.error = describe (characters.failure);
            return result;
        }

        return parse (std::move (text), characters.hasReferences, maxDepth, check);
    }

    // Text whose characters are checked.
    static DocumentResult parse (Text text, bool hasReferences, int maxDepth, ContentCheck check)
    {
        DocumentResult result;

        auto document = std::make_unique<Document>();
        document->source = std::move (text.bytes);
        document->sourceSize = text.size;
        document->maxDepth = maxDepth;
        document->hasReferences = hasReferences;

        // Parsed in place, with the terminating zero as the end of the buffer
        // (pugixml otherwise overwrites the last character with it).
        const auto parsed = document->tree.load_buffer_inplace (document->source.get(), text.size + 1, parseOptions, pugi::encoding_utf8);

        const auto failure = parsed ? checkTopLevel (*document)
                                    : parseFailure (parsed, { document->source.get(), text.size });
        if (failure.failed())
        {
            result.error = describe (failure);
            return result;
        }

        if (check == ContentCheck::whole)
        {
            ChildWalk walk (*document);
            while (walk.next()) {}
            if (walk.failed())
            {
                result.error = walk.error();
                return result;
            }
        }

        result.document = std::move (document);
        return result;
    }

private:
    // One element among declarations and processing instructions: what lies
    // around the document element. Its content is the ChildWalk's.
    static Failure checkTopLevel (Document& d)
    {
        for (auto n = d.tree.first_child(); n; n = n.next_sibling())
        {
            switch (n.type())
            {
                case pugi::node_element:
                    if (d.element)
                        return malformed ("content after the document element");
                    d.element = n;
                    break;

                case pugi::node_doctype:
                    return { Refusal::declaration };

                case pugi::node_pcdata:
                case pugi::node_cdata:
                    return malformed (d.element ? "content after the document element" : "text before the document element");

                case pugi::node_null: case pugi::node_document: case pugi::node_comment:
                case pugi::node_pi: case pugi::node_declaration:
                    break;
            }
        }

        if (! d.element)
            return malformed ("no document element");

        return {};
    }
};

//==============================================================================
ChildWalk::ChildWalk (Document& d)
    : document (d),
      plainAllowed (! d.hasReferences && d.maxDepth >= 2),
      node (d.refusal.isEmpty() ? d.element.first_child() : pugi::xml_node())
{
}

bool ChildWalk::refuse (const juce::String& why)
{
    document.refusal = why;
    node = current = pugi::xml_node();
    currentFirstAttribute = pugi::xml_attribute();
    return false;
}

bool ChildWalk::checkElement (pugi::xml_node n, pugi::xml_attribute first)
{
    const auto failure = checkElementChild (n, first, document.maxDepth, document.hasReferences, scratch);
    return ! failure.failed() || refuse (describe (failure));
}

bool ChildWalk::checkOther (pugi::xml_node n)
{
    const auto failure = checkNonElement (n, scratch);
    return ! failure.failed() || refuse (describe (failure));
}

bool ChildWalk::finish()
{
    current = pugi::xml_node();
    currentFirstAttribute = pugi::xml_attribute();

    // The document element's own attributes come last, as they always have.
    if (! document.contentChecked && ! failed())
    {
        if (const auto failure = checkAttributes (document.element, document.hasReferences, scratch); failure.failed())
            document.refusal = describe (failure);
        else
            document.contentChecked = true;
    }

    return false;
}

std::unique_ptr<juce::XmlElement> Document::toXmlElement() const
{
    jassert (contentChecked);
    const auto pooled = poolTags (element);
    return TreeBuilder().build (element);
}

namespace
{
    // A file's bytes: the encoding recognised (UTF-16 with a byte order
    // mark, UTF-8 with or without one, else Windows-1252), then parsed.
    DocumentResult parseBytes (Text text, ContentCheck check)
    {
        const auto* const data = reinterpret_cast<const unsigned char*> (text.bytes.get());
        const auto size = text.size;
        const bool utf16 = size >= 2 && ((data[0] == 0xfe && data[1] == 0xff) || (data[0] == 0xff && data[1] == 0xfe));
        const auto converted = [&text, check]
        {
            const auto s = juce::String::createStringFromData (text.bytes.get(), (int) text.size).toStdString();
            return DocumentReader::read (textOf (s), maxNestingDepth, check);
        };

        if (utf16)
            return converted();

        if (size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
        {
            std::memmove (text.bytes.get(), text.bytes.get() + 3, size - 3);
            text.end (size - 3);
        }

        // Text that is not UTF-8 is read as the framework reads it, as
        // Windows-1252.
        const auto characters = checkCharacters (text.view());
        if (characters.failure.refusal == Refusal::utf8)
            return converted();

        if (characters.failure.failed())
        {
            DocumentResult result;
            result.error = describe (characters.failure);
            return result;
        }

        return DocumentReader::parse (std::move (text), characters.hasReferences, maxNestingDepth, check);
    }
}

DocumentResult parseDocument (std::string text, int maxDepth)
{
    return DocumentReader::read (textOf (text), maxDepth, ContentCheck::whole);
}

DocumentResult readDocumentFile (const juce::File& file, juce::int64 maxBytes, ContentCheck check)
{
    DocumentResult result;

    if (! file.existsAsFile())
    {
        result.error = TRANS ("The file doesn't exist");
        return result;
    }

    if (file.getSize() > maxBytes)
    {
        result.error = TRANS ("The file is too large");
        return result;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        result.error = TRANS ("The file could not be read");
        return result;
    }

    // The size is checked again on what is actually read: the file may have
    // grown since it was looked at. The buffer is not cleared: the file's
    // bytes fill it.
    const auto limit = (size_t) maxBytes + 1;
    auto capacity = (size_t) juce::jlimit<juce::int64> (4096, (juce::int64) limit, file.getSize() + 1);
    Text text;
    text.bytes.malloc (Text::allocationFor (capacity));
    size_t filled = 0;

    for (;;)
    {
        if (filled == capacity)
        {
            if (capacity >= limit)
                break;
            capacity = juce::jmin (limit, capacity * 2);
            text.bytes.realloc (Text::allocationFor (capacity));
        }

        const auto numRead = in.read (text.bytes.get() + filled, (int) juce::jmin<size_t> (capacity - filled, 1 << 30));
        if (numRead <= 0)
            break;
        filled += (size_t) numRead;
    }

    if (filled > (size_t) maxBytes)
    {
        result.error = TRANS ("The file is too large");
        return result;
    }

    text.end (filled);
    return parseBytes (std::move (text), check);
}

DocumentResult parseDocumentBytes (std::string bytes)
{
    return parseBytes (textOf (bytes), ContentCheck::whole);
}

namespace
{
    ReadResult toReadResult (DocumentResult parsed)
    {
        ReadResult result;
        if (parsed.document != nullptr)
            result.document = parsed.document->toXmlElement();
        result.error = parsed.error;
        return result;
    }
}

ReadResult parseDocumentText (const juce::String& text, int maxDepth)
{
    return toReadResult (parseDocument (text.toStdString(), maxDepth));
}

ReadResult readDocument (const juce::File& file, juce::int64 maxBytes)
{
    return toReadResult (readDocumentFile (file, maxBytes));
}

juce::XmlElement::TextFormat documentFormat()
{
    juce::XmlElement::TextFormat format;
    format.dtd = " ";
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return format;
}

juce::Result writeBytesSafely (const void* data, size_t size, const juce::File& target)
{
    const auto failed = [] (const juce::String& why) { return juce::Result::fail (why); };

    if (target.isDirectory())
        return failed (TRANS ("A folder of that name exists"));

    if (! target.getParentDirectory().isDirectory())
        return failed (TRANS ("The folder doesn't exist"));

    const juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return failed (TRANS ("The file could not be created") + " (" + out.getStatus().getErrorMessage() + ")");

        // A short write (a full disk, a file size limit) is not reported by
        // the stream's status: the file's size, once it is closed, is.
        const bool written = out.write (data, size);
        out.flush();

        if (! written || out.getStatus().failed())
            return failed (TRANS ("The file could not be written") + " (" + out.getStatus().getErrorMessage() + ")");
    }

    if (temp.getFile().getSize() != (juce::int64) size)
        return failed (TRANS ("The file could not be written completely (is the disk full?)"));

    if (! temp.overwriteTargetFileWithTemporary())
        return failed (TRANS ("The file could not be replaced"));

    return juce::Result::ok();
}

juce::Result writeDocumentSafely (const juce::XmlElement& document, const juce::File& target,
                                  const juce::XmlElement::TextFormat& format)
{
    juce::MemoryOutputStream text;
    document.writeTo (text, format);
    return writeBytesSafely (text.getData(), text.getDataSize(), target);
}

juce::XmlElement& ChildList::add (const juce::String& tag)
{
    children.push_back (std::make_unique<juce::XmlElement> (tag));
    return *children.back();
}

void ChildList::prependTo (juce::XmlElement& parent)
{
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        parent.prependChildElement (it->release());

    children.clear();
}

}
