#include "model/XmlFiles.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace XmlFiles
{

namespace
{
    // Why a text is refused, in the user's words; empty when it is not.
    using Failure = juce::String;

    Failure notUtf8()                { return TRANS ("The file is not valid UTF-8 text"); }
    Failure instructionInside()      { return TRANS ("The file holds a processing instruction inside its elements, which is not accepted"); }
    Failure badCharacterReference()  { return TRANS ("The file holds a malformed character reference"); }
    Failure declaration()            { return TRANS ("The file holds a document type declaration, which is not accepted"); }
    Failure tooDeep()                { return TRANS ("The file's elements are nested too deeply"); }
    Failure tooLarge()               { return TRANS ("The file is too large"); }

    // What is wrong, and where pugixml stopped (-1 when no place is known).
    Failure malformed (const char* why, std::ptrdiff_t offset = -1)
    {
        juce::String what (why);
        if (offset >= 0)
            what << ", " << TRANS ("at byte") << " " << juce::String ((juce::int64) offset);
        return TRANS ("The file is not well-formed XML") + " (" + what + ")";
    }

    // The length of the well-formed UTF-8 sequence at p (no overlong forms,
    // no surrogates, nothing above U+10FFFF), or 0.
    int sequenceLength (const unsigned char* p, const unsigned char* end) noexcept
    {
        const auto c = p[0];
        int length = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (c >= 0xc2 && c <= 0xdf)       length = 2;
        else if (c == 0xe0)               { length = 3; low = 0xa0; }
        else if (c >= 0xe1 && c <= 0xef)  { length = 3; high = c == 0xed ? 0x9f : 0xbf; }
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

   #if defined (__SSE2__)
    // Whether sixteen bytes are plain (none at or above 0x80, none below 0x20
    // but tab, line feed and carriage return), and whether one is an '&'.
    // Without SSE2 the bytes go through the loop below one by one.
    struct Scan { bool plain, ampersand; };

    Scan scanSixteen (const unsigned char* p) noexcept
    {
        const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
        const auto belowBlank = _mm_cmplt_epi8 (v, _mm_set1_epi8 (0x20));   // signed: 0x80 and above count too
        const auto lineCharacters = _mm_or_si128 (_mm_or_si128 (_mm_cmpeq_epi8 (v, _mm_set1_epi8 ('\t')),
                                                                _mm_cmpeq_epi8 (v, _mm_set1_epi8 ('\n'))),
                                                  _mm_cmpeq_epi8 (v, _mm_set1_epi8 ('\r')));
        return { _mm_movemask_epi8 (_mm_andnot_si128 (lineCharacters, belowBlank)) == 0,
                 _mm_movemask_epi8 (_mm_cmpeq_epi8 (v, _mm_set1_epi8 ('&'))) != 0 };
    }
   #endif

    struct CharacterCheck
    {
        Failure failure;
        bool utf8 = true;             // false: the text is not UTF-8
        bool hasReferences = false;   // the text holds an '&'
    };

    // Valid UTF-8 and no control characters other than tab, line feed and
    // carriage return (the writer escapes the others as references).
    CharacterCheck checkCharacters (std::string_view text)
    {
        auto* p = reinterpret_cast<const unsigned char*> (text.data());
        const auto* const end = p + text.size();
        CharacterCheck check;

        while (p < end)
        {
           #if defined (__SSE2__)
            // Runs of plain text, the bulk of a document, sixteen bytes at a time.
            if (end - p >= 16)
            {
                if (const auto run = scanSixteen (p); run.plain)
                {
                    check.hasReferences = check.hasReferences || run.ampersand;
                    p += 16;
                    continue;
                }
            }
           #endif

            if (*p >= 0x80)
            {
                const auto length = sequenceLength (p, end);
                if (length == 0)
                    return { notUtf8(), false };
                p += length;
                continue;
            }

            if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r')
                return { malformed ("a control character") };

            check.hasReferences = check.hasReferences || *p == '&';
            ++p;
        }

        return check;
    }

    //==========================================================================
    bool isNamePart (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == ':' || c == '-' || c == '.' || (unsigned char) c >= 0x80;
    }

    // What is wrong with a reference, told apart cheaply: a text may hold
    // millions of '&' where no reference is (in a comment).
    enum class ReferenceFault { none, badCharacter, unterminated, unknown };

    Failure describe (ReferenceFault fault)
    {
        switch (fault)
        {
            case ReferenceFault::badCharacter: return badCharacterReference();
            case ReferenceFault::unterminated: return malformed ("an unterminated entity reference");
            case ReferenceFault::unknown:      return malformed ("an unknown entity");
            case ReferenceFault::none:         break;
        }
        return {};
    }

    // The reference at p ('&'): a character reference to a character of
    // U+1 .. U+10FFFF but the surrogates, or one of the five entities.
    ReferenceFault checkReference (const char* p, const char* end)
    {
        if (++p < end && *p == '#')
        {
            const bool hex = ++p < end && (*p == 'x' || *p == 'X');
            const auto* const digits = hex ? ++p : p;
            std::uint32_t value = 0;

            for (; p < end && *p != ';'; ++p)
            {
                const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                                      : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
                if (digit < 0)
                    return ReferenceFault::badCharacter;
                value = juce::jmin<std::uint32_t> (value * (hex ? 16u : 10u) + (std::uint32_t) digit, 0x110000u);
            }

            const bool character = p < end && p != digits && value >= 1 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
            return character ? ReferenceFault::none : ReferenceFault::badCharacter;
        }

        const auto* const name = p;
        while (p < end && isNamePart (*p))
            ++p;

        if (p >= end || *p != ';')
            return ReferenceFault::unterminated;

        for (const std::string_view known : { "lt", "gt", "amp", "quot", "apos" })
            if (std::string_view (name, (size_t) (p - name)) == known)
                return ReferenceFault::none;

        return ReferenceFault::unknown;
    }

    // Whether a byte lies in a comment, a CDATA section, a processing
    // instruction or a declaration, where an '&' starts no reference (in a
    // text that pugixml accepts). Asked for offsets in increasing order, it
    // goes through the text once, however many are asked for.
    class MarkupText
    {
    public:
        explicit MarkupText (std::string_view t) : text (t), next (t.find ('<')) {}

        bool contains (size_t offset)
        {
            if (declarationBefore)
                return true;
            if (offset < end)
                return insideMarkupText;

            while (next < offset)
            {
                const auto at = next;

                // What follows a declaration is refused as a whole.
                if (startsWith (at, "<!") && ! startsWith (at, "<!--") && ! startsWith (at, "<![CDATA["))
                    return declarationBefore = true;

                const auto markupEnd = startsWith (at, "<!--") ? after ("-->", at + 4)
                                     : startsWith (at, "<![CDATA[") ? after ("]]>", at + 9)
                                     : startsWith (at, "<?") ? after ("?>", at + 2)
                                     : std::string_view::npos;
                insideMarkupText = markupEnd != std::string_view::npos;

                if (insideMarkupText)
                {
                    end = markupEnd;
                }
                else
                {
                    // A tag, to its '>' outside the attribute values (which may hold '<').
                    char quote = 0;
                    for (end = at + 1; end < text.size() && (quote != 0 || text[end] != '>'); ++end)
                        if (text[end] == quote)
                            quote = 0;
                        else if (quote == 0 && (text[end] == '"' || text[end] == '\''))
                            quote = text[end];
                }

                next = text.find ('<', end);
                if (offset < end)
                    return insideMarkupText;
            }

            return false;
        }

    private:
        bool startsWith (size_t at, std::string_view s) const { return text.compare (at, s.size(), s) == 0; }

        // An unterminated one runs to the end of the text.
        size_t after (std::string_view close, size_t from) const
        {
            const auto found = text.find (close, from);
            return found == std::string_view::npos ? text.size() : found + close.size();
        }

        std::string_view text;
        size_t next;                   // the next '<' not yet looked at
        size_t end = 0;                // the end of the markup last looked at
        bool insideMarkupText = false; // whether that markup is one of the four
        bool declarationBefore = false;
    };

    // pugixml decodes the references it knows and leaves anything else after
    // an '&' as it is written: every reference in the elements' text and
    // attribute values is checked here first, in document order. pugixml
    // decodes "&#x" alone: an "&#X" there is made one.
    Failure checkReferences (char* text, std::size_t size)
    {
        const std::string_view view (text, size);
        MarkupText markupText (view);

        for (auto at = view.find ('&'); at != std::string_view::npos; at = view.find ('&', at + 1))
        {
            const auto fault = checkReference (text + at, text + size);
            const bool upperHex = fault == ReferenceFault::none && view.compare (at, 3, "&#X") == 0;

            if ((fault != ReferenceFault::none || upperHex) && ! markupText.contains (at))
            {
                if (fault != ReferenceFault::none)
                    return describe (fault);
                text[at + 2] = 'x';
            }
        }

        return {};
    }

    //==========================================================================
    // pugixml's reason, in the words of the other refusals. Where the text
    // stops inside markup that would go on (a cut-off file), the file is said
    // to end early.
    Failure parseFailure (const pugi::xml_parse_result& result, std::string_view text)
    {
        const auto offset = juce::jlimit<std::ptrdiff_t> (0, (std::ptrdiff_t) text.size(), result.offset);
        const bool atEnd = (size_t) offset + 1 >= text.size();
        const auto open = text.rfind ('<', (size_t) offset);
        const bool inDeclaration = open != std::string_view::npos && open + 1 < text.size() && text[open + 1] == '!';
        const auto neverCloses = [&] (std::string_view close) { return text.find (close, (size_t) offset) == std::string_view::npos; };

        // An attribute value whose quote never comes again.
        const char quote = offset > 0 ? text[(size_t) offset - 1] : '\0';
        const bool openValue = (quote == '"' || quote == '\'') && neverCloses (std::string_view (&quote, 1));

        const auto endsEarly = [offset] (const char* why) { return TRANS ("The file ends early") + " (" + why + ", "
                                                                     + TRANS ("at byte") + " " + juce::String ((juce::int64) offset) + ")"; };

        switch (result.status)
        {
            case pugi::status_bad_doctype:          return declaration();
            case pugi::status_unrecognized_tag:     return atEnd ? endsEarly ("an unterminated tag")
                                                         : inDeclaration ? declaration()
                                                                         : malformed ("a '<' that starts no markup", offset);
            case pugi::status_bad_pi:               return neverCloses ("?>") ? endsEarly ("an unterminated processing instruction")
                                                                              : malformed ("a malformed processing instruction", offset);
            case pugi::status_bad_comment:          return neverCloses ("-->") ? endsEarly ("an unterminated comment")
                                                                               : malformed ("a malformed comment", offset);
            case pugi::status_bad_cdata:            return neverCloses ("]]>") ? endsEarly ("an unterminated CDATA section")
                                                                               : malformed ("a malformed CDATA section", offset);
            case pugi::status_bad_pcdata:           return malformed ("malformed text", offset);
            case pugi::status_bad_start_element:    return atEnd ? endsEarly ("an unterminated tag") : malformed ("a malformed start tag", offset);
            case pugi::status_bad_attribute:        return openValue ? endsEarly ("an unterminated attribute value")
                                                         : atEnd ? endsEarly ("an unterminated tag")
                                                                 : malformed ("a malformed attribute", offset);
            case pugi::status_bad_end_element:      return atEnd ? endsEarly ("an unterminated end tag") : malformed ("a malformed end tag", offset);
            case pugi::status_end_element_mismatch: return atEnd ? endsEarly ("an element that is never closed")
                                                                 : malformed ("an end tag that does not match its start tag", offset);
            case pugi::status_no_document_element:  return malformed ("no document element");
            case pugi::status_out_of_memory:        return tooLarge();
            case pugi::status_ok: case pugi::status_file_not_found: case pugi::status_io_error:
            case pugi::status_internal_error: case pugi::status_append_invalid_root:
                break;
        }

        return malformed (result.description(), offset);
    }

    //==========================================================================
    // An element's attributes: few, and none given twice. Names are compared
    // only where their hashes agree, so that long names that differ only at
    // their ends cost no more than reading them once.
    Failure checkAttributes (pugi::xml_node e)
    {
        std::size_t hashes[maxAttributesPerElement];
        const char* names[maxAttributesPerElement];
        std::uint32_t count = 0;

        for (auto a = e.first_attribute(); a; a = a.next_attribute())
        {
            // The framework's element looks through its attributes on each
            // one added: their number stays small.
            if (count == maxAttributesPerElement)
                return malformed ("an element with too many attributes");

            const std::string_view name (a.name());
            const auto hash = std::hash<std::string_view>() (name);

            for (std::uint32_t i = 0; i < count; ++i)
                if (hashes[i] == hash && name == names[i])
                    return malformed ("an attribute given twice");

            hashes[count] = hash;
            names[count++] = a.name();
        }

        return {};
    }

    // A node inside the document element.
    Failure checkNode (pugi::xml_node n, int level)
    {
        switch (n.type())
        {
            case pugi::node_element:     return level > maxNestingDepth ? tooDeep() : checkAttributes (n);
            case pugi::node_pcdata:
            case pugi::node_cdata:       return {};
            case pugi::node_pi:
            case pugi::node_declaration: return instructionInside();
            case pugi::node_null: case pugi::node_document: case pugi::node_comment: case pugi::node_doctype:
                break;
        }

        return declaration();
    }

    // Everything in a child of the document element (level 2), in document
    // order (pugixml's walk is iterative), stopping at the first refusal.
    struct Walker : public pugi::xml_tree_walker
    {
        bool for_each (pugi::xml_node& n) override
        {
            failure = checkNode (n, depth() + 3);
            return failure.isEmpty();
        }

        Failure failure;
    };

    Failure checkChild (pugi::xml_node n)
    {
        if (auto failure = checkNode (n, 2); failure.isNotEmpty() || ! n.first_child())
            return failure;

        Walker walker;
        n.traverse (walker);
        return walker.failure;
    }

    //==========================================================================
    // The framework's tree of a checked document; its depth is bounded.
    std::unique_ptr<juce::XmlElement> build (pugi::xml_node e)
    {
        auto made = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (e.name()));

        for (auto a = e.first_attribute(); a; a = a.next_attribute())
            made->setAttribute (juce::String::fromUTF8 (a.name()), juce::String::fromUTF8 (a.value()));

        ChildList children;
        std::string text;
        const auto textElement = [] (const juce::String& t) { return std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (t)); };

        // Text runs that a comment split are one run, as the framework reads them.
        const auto flushText = [&]
        {
            if (const auto run = juce::String::fromUTF8 (text.c_str()); run.containsNonWhitespaceChars())
                children.add (textElement (run));
            text.clear();
        };

        for (auto c = e.first_child(); c; c = c.next_sibling())
        {
            if (c.type() == pugi::node_pcdata)
            {
                text += c.value();
                continue;
            }

            flushText();
            if (c.type() == pugi::node_cdata)
                children.add (textElement (juce::String::fromUTF8 (c.value())));
            else if (c.type() == pugi::node_element)
                children.add (build (c));
        }

        flushText();
        children.prependTo (*made);
        return made;
    }

    //==========================================================================
    // pugixml takes the memory of every tree through these: while a document
    // is parsed on a thread, its tree takes no more than the bytes left to
    // it there, and pugixml refuses the document as out of memory beyond.
    constexpr auto unbounded = std::numeric_limits<std::size_t>::max();
    thread_local std::size_t treeBytesLeft = unbounded;

    void* allocateForTree (std::size_t size)
    {
        if (size > treeBytesLeft)
            return nullptr;
        treeBytesLeft -= treeBytesLeft == unbounded ? 0 : size;
        return std::malloc (size);
    }

    void freeTree (void* p) { std::free (p); }

    // Set before main, before pugixml has allocated anything.
    [[maybe_unused]] const bool treeMemorySet = []
    {
        pugi::set_memory_management_functions (allocateForTree, freeTree);
        return true;
    }();
}

//==============================================================================
class DocumentReader
{
public:
    // The text, followed by a terminating zero, and what checkCharacters
    // found in it.
    static DocumentResult parse (juce::MemoryBlock text, const CharacterCheck& characters)
    {
        if (characters.failure.isNotEmpty())
            return { nullptr, characters.failure };

        auto* const chars = static_cast<char*> (text.getData());
        const auto size = text.getSize() - 1;
        const auto references = characters.hasReferences ? checkReferences (chars, size) : Failure();

        auto document = std::make_unique<Document>();
        document->source = std::move (text);

        // Parsed in place, with the terminating zero as the end of the buffer
        // (pugixml otherwise overwrites the last character with it).
        constexpr auto options = pugi::parse_cdata | pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype
                               | pugi::parse_fragment | pugi::parse_escapes | pugi::parse_eol;
        treeBytesLeft = maxTreeBytes;
        const auto parsed = document->tree.load_buffer_inplace (chars, size + 1, options, pugi::encoding_utf8);
        treeBytesLeft = unbounded;

        auto failure = parsed ? checkTopLevel (*document) : parseFailure (parsed, { chars, size });
        failure = failure.isNotEmpty() ? failure : references;
        return failure.isNotEmpty() ? DocumentResult { nullptr, failure } : DocumentResult { std::move (document), {} };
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
                    return declaration();

                case pugi::node_pcdata:
                case pugi::node_cdata:
                    return malformed (d.element ? "content after the document element" : "text before the document element");

                case pugi::node_null: case pugi::node_document: case pugi::node_comment:
                case pugi::node_pi: case pugi::node_declaration:
                    break;
            }
        }

        return d.element ? Failure() : malformed ("no document element");
    }
};

//==============================================================================
ChildWalk::ChildWalk (Document& d)
    : document (d),
      node (d.refusal.isEmpty() ? d.element.first_child() : pugi::xml_node())
{
}

bool ChildWalk::refuse (const juce::String& why)
{
    document.refusal = why;
    node = current = pugi::xml_node();
    return false;
}

bool ChildWalk::next()
{
    while (node)
    {
        const auto n = node;
        node = n.next_sibling();

        if (! document.contentChecked)
            if (const auto failure = checkChild (n); failure.isNotEmpty())
                return refuse (failure);

        if (n.type() == pugi::node_element)
        {
            current = n;
            return true;
        }
    }

    current = pugi::xml_node();

    // The document element's own attributes come last, as they always have.
    if (! document.contentChecked && ! failed())
    {
        if (const auto failure = checkAttributes (document.element); failure.isNotEmpty())
            return refuse (failure);
        document.contentChecked = true;
    }

    return false;
}

std::unique_ptr<juce::XmlElement> Document::toXmlElement (juce::String& error)
{
    ChildWalk walk (*this);
    while (walk.next()) {}

    error = walk.error();
    return walk.failed() ? nullptr : build (element);
}

namespace
{
    //==========================================================================
    // Text in another encoding made UTF-8 in a block of its own, its size
    // known before it is made, so that a text that would grow beyond the
    // largest document is refused before any of it is held.
    void appendUtf8 (char*& out, std::uint32_t c) noexcept
    {
        if (c < 0x80)         { *out++ = (char) c; return; }
        if (c < 0x800)        { *out++ = (char) (0xc0 | (c >> 6)); }
        else if (c < 0x10000) { *out++ = (char) (0xe0 | (c >> 12)); *out++ = (char) (0x80 | ((c >> 6) & 0x3f)); }
        else                  { *out++ = (char) (0xf0 | (c >> 18)); *out++ = (char) (0x80 | ((c >> 12) & 0x3f));
                                *out++ = (char) (0x80 | ((c >> 6) & 0x3f)); }
        *out++ = (char) (0x80 | (c & 0x3f));
    }

    size_t utf8Length (std::uint32_t c) noexcept
    {
        return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }

    // Calls `use` with each character of UTF-16 text, surrogate pairs joined;
    // false at a surrogate without its partner or a byte left over.
    template <typename Use>
    bool forEachUtf16Character (const unsigned char* p, size_t size, bool bigEndian, Use&& use)
    {
        const auto unit = [p, bigEndian] (size_t i) -> std::uint32_t
        {
            return bigEndian ? (std::uint32_t) ((p[i] << 8) | p[i + 1]) : (std::uint32_t) ((p[i + 1] << 8) | p[i]);
        };

        if (size % 2 != 0)
            return false;

        for (size_t i = 0; i < size; i += 2)
        {
            auto c = unit (i);
            if (c >= 0xdc00 && c <= 0xdfff)
                return false;

            if (c >= 0xd800 && c <= 0xdbff)
            {
                const auto low = i + 2 < size ? unit (i + 2) : 0u;
                if (low < 0xdc00 || low > 0xdfff)
                    return false;
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }

            use (c);
        }

        return true;
    }

    // The text of `convert`, which calls its argument with each character,
    // as UTF-8 followed by a zero byte; tooLarge() beyond maxBytes.
    template <typename Convert>
    Failure toUtf8 (Convert&& convert, juce::int64 maxBytes, juce::MemoryBlock& out, const Failure& invalid)
    {
        size_t length = 0;
        if (! convert ([&length] (std::uint32_t c) { length += utf8Length (c); }))
            return invalid;

        if (length > (size_t) maxBytes)
            return tooLarge();

        out.setSize (length + 1);
        auto* write = static_cast<char*> (out.getData());
        convert ([&write] (std::uint32_t c) { appendUtf8 (write, c); });
        *write = 0;
        return {};
    }

    enum class Encoding { utf8, utf16LittleEndian, utf16BigEndian };

    // UTF-16 by its byte order mark, or without one by the zero bytes of the
    // first two characters (a document starts with '<' or white space); the
    // length of the byte order mark.
    std::pair<Encoding, size_t> encodingOf (const unsigned char* d, size_t size) noexcept
    {
        if (size >= 2 && d[0] == 0xff && d[1] == 0xfe)  return { Encoding::utf16LittleEndian, 2 };
        if (size >= 2 && d[0] == 0xfe && d[1] == 0xff)  return { Encoding::utf16BigEndian, 2 };
        if (size >= 3 && d[0] == 0xef && d[1] == 0xbb && d[2] == 0xbf) return { Encoding::utf8, 3 };
        if (size >= 4 && d[0] != 0 && d[1] == 0 && d[2] != 0 && d[3] == 0) return { Encoding::utf16LittleEndian, 0 };
        if (size >= 4 && d[0] == 0 && d[1] != 0 && d[2] == 0 && d[3] != 0) return { Encoding::utf16BigEndian, 0 };
        return { Encoding::utf8, 0 };
    }

    // A file's bytes, followed by a zero byte: the encoding recognised
    // (UTF-16 with or without a byte order mark, UTF-8 with or without one,
    // else Windows-1252, as the framework reads a text that it does not take
    // for UTF-8), made UTF-8 within maxBytes, then parsed. The file's bytes
    // are let go once converted.
    DocumentResult parseBytes (juce::MemoryBlock bytes, juce::int64 maxBytes)
    {
        const auto* const data = static_cast<const unsigned char*> (bytes.getData());
        const auto size = bytes.getSize() - 1;
        const auto [encoding, markLength] = encodingOf (data, size);
        const auto* const text = data + markLength;
        const auto textSize = size - markLength;

        const auto viewOf = [] (const juce::MemoryBlock& b) { return std::string_view (static_cast<const char*> (b.getData()), b.getSize() - 1); };
        CharacterCheck characters;

        if (encoding != Encoding::utf8)
        {
            juce::MemoryBlock converted;
            const auto bigEndian = encoding == Encoding::utf16BigEndian;
            const auto failure = toUtf8 ([&] (auto&& use) { return forEachUtf16Character (text, textSize, bigEndian, use); },
                                         maxBytes, converted, TRANS ("The file is not valid UTF-16 text"));
            if (failure.isNotEmpty())
                return { nullptr, failure };

            bytes = std::move (converted);
            characters = checkCharacters (viewOf (bytes));
        }
        else
        {
            if (markLength > 0)
                bytes.removeSection (0, markLength);

            const auto view = viewOf (bytes);
            characters = checkCharacters (view);

            if (! characters.utf8 && ! juce::CharPointer_UTF8::isValidString (view.data(), (int) view.size()))
            {
                juce::MemoryBlock converted;
                const auto failure = toUtf8 ([view] (auto&& use)
                                             {
                                                 for (const auto c : view)
                                                     use ((std::uint32_t) juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage ((juce::uint8) c));
                                                 return true;
                                             },
                                             maxBytes, converted, {});
                if (failure.isNotEmpty())
                    return { nullptr, failure };

                bytes = std::move (converted);
                characters = checkCharacters (viewOf (bytes));
            }
        }

        return DocumentReader::parse (std::move (bytes), characters);
    }
}

DocumentResult readDocumentStream (juce::InputStream& in, juce::int64 maxBytes)
{
    // The size is checked on what is actually read: a file may have grown
    // since it was looked at. Room for the bytes and the terminating zero is
    // made at once, and grows only for a stream longer than it said.
    const auto limit = (size_t) maxBytes + 1;
    juce::MemoryBlock bytes ((size_t) juce::jlimit<juce::int64> (4096, (juce::int64) limit, in.getTotalLength() + 1) + 1);
    size_t filled = 0;

    for (int numRead = 1; numRead > 0 && filled < limit; filled += (size_t) numRead)
    {
        if (filled + 1 == bytes.getSize())
            bytes.setSize (juce::jmin (limit, 2 * filled) + 1);
        numRead = juce::jmax (0, in.read (static_cast<char*> (bytes.getData()) + filled,
                                          (int) juce::jmin<size_t> (bytes.getSize() - 1 - filled, 1 << 30)));
    }

    if (filled > (size_t) maxBytes)
        return { nullptr, tooLarge() };

    bytes.setSize (filled + 1);
    bytes[filled] = 0;
    return parseBytes (std::move (bytes), maxBytes);
}

DocumentResult readDocumentFile (const juce::File& file, juce::int64 maxBytes)
{
    if (! file.existsAsFile())
        return { nullptr, TRANS ("The file doesn't exist") };

    if (file.getSize() > maxBytes)
        return { nullptr, tooLarge() };

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return { nullptr, TRANS ("The file could not be read") };

    return readDocumentStream (in, maxBytes);
}

ReadResult toReadResult (DocumentResult parsed)
{
    ReadResult result;
    result.error = parsed.error;
    if (parsed.document != nullptr)
        result.document = parsed.document->toXmlElement (result.error);
    return result;
}

ReadResult readDocument (const juce::File& file, juce::int64 maxBytes)
{
    return toReadResult (readDocumentFile (file, maxBytes));
}

}
