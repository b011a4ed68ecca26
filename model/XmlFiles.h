#pragma once

#include <juce_core/juce_core.h>

#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// Reading and writing the XML documents the user saves and opens (parameter
// files, curve files). A document is read by pugixml (it never resolves
// anything outside the text and parses without recursion) and then held to
// the rules below; a document is written to a temporary file beside the
// target and moved over it only once every byte is known to be on disk.
namespace XmlFiles
{
    // Far above any document this application writes (a parameter file with
    // every data block is about 3 MB).
    inline constexpr juce::int64 maxDocumentBytes = 32 * 1024 * 1024;

    // Our documents nest two levels deep and give each element one or two
    // attributes.
    inline constexpr int maxNestingDepth = 64;
    inline constexpr std::uint32_t maxAttributesPerElement = 64;

    struct ReadResult
    {
        std::unique_ptr<juce::XmlElement> document;   // null on failure
        juce::String error;                           // why, for the user

        explicit operator bool() const noexcept { return document != nullptr; }
    };

    //==========================================================================
    // How much of a document is held to the rules when it is read: all of it,
    // or everything but the document element's content (its children,
    // everything in them and its own attributes), which a ChildWalk then
    // checks child by child. The second is for a reader that walks the
    // children anyway and changes nothing before the walk has ended: the
    // document is gone through once instead of twice.
    enum class ContentCheck { whole, whileWalking };

    //==========================================================================
    // A parsed document: pugixml's tree over the document's own copy of the
    // text. Every attribute value and every text holds its references decoded
    // (texts with their line ends made "\n"); CDATA sections are as written.
    class Document
    {
    public:
        Document() = default;

        // The document element.
        pugi::xml_node root() const noexcept { return element; }

        // Whether a name or value read from the tree lies in the document's
        // own copy of its text, which is followed by its terminating zero
        // and spareBytes more: such a text may be read in blocks that run up
        // to spareBytes past its end.
        static constexpr std::size_t spareBytes = 32;

        bool isInText (const char* text) const noexcept
        {
            return (std::uintptr_t) text - (std::uintptr_t) source.get() <= sourceSize;
        }

        // The same tree as the framework's parser makes of the text: tags,
        // attributes in order, text runs (comments left out) that hold more
        // than white space, CDATA sections. Only for a checked document.
        std::unique_ptr<juce::XmlElement> toXmlElement() const;

    private:
        friend class DocumentReader;
        friend class ChildWalk;

        juce::HeapBlock<char> source;
        std::size_t sourceSize = 0;
        pugi::xml_document tree;
        pugi::xml_node element;
        int maxDepth = 0;
        bool hasReferences = false;
        bool contentChecked = false;
        juce::String refusal;

        JUCE_DECLARE_NON_COPYABLE (Document)
    };

    //==========================================================================
    // A name kept for comparing with a name in a document's text
    // (Document::isInText): one of at most fifteen bytes sixteen bytes at
    // once, the bytes behind the text's terminating zero (spare bytes or
    // more of the document) masked off; a longer one byte by byte.
    class ShortName
    {
    public:
        constexpr explicit ShortName (std::string_view n) noexcept : name (n)
        {
            for (std::size_t i = 0; i < 16; ++i)
            {
                const std::uint64_t byte = i < n.size() ? (unsigned char) n[i] : 0u;
                const std::uint64_t kept = i <= n.size() ? 0xffu : 0u;
                words[i / 8] |= byte << (8 * (i % 8));
                masks[i / 8] |= kept << (8 * (i % 8));
            }
        }

        // The name, its terminating zero behind it.
        const char* text() const noexcept { return name.data(); }

        bool isAt (const char* textInDocument) const noexcept
        {
            if (name.size() > 15)
                return std::strcmp (textInDocument, name.data()) == 0;

            std::uint64_t first, second;
            std::memcpy (&first, textInDocument, 8);
            std::memcpy (&second, textInDocument + 8, 8);
            first = juce::ByteOrder::swapIfBigEndian (first);
            second = juce::ByteOrder::swapIfBigEndian (second);
            return (((first ^ words[0]) & masks[0]) | ((second ^ words[1]) & masks[1])) == 0;
        }

    private:
        std::string_view name;
        std::uint64_t words[2] {}, masks[2] {};
    };

    struct DocumentResult
    {
        std::unique_ptr<Document> document;   // null on failure
        juce::String error;

        explicit operator bool() const noexcept { return document != nullptr; }
    };

    //==========================================================================
    // The element children of a document's element, in document order. In a
    // document read with ContentCheck::whileWalking each child, and
    // everything in it, is held to the rules (and its references decoded)
    // just before it is handed out, and the document element's own
    // attributes after the last child; the walk ends at the first refusal,
    // which failed() and error() then report. A reader that acts on the
    // children must therefore act only once next() has returned null and
    // failed() is false.
    class ChildWalk
    {
    public:
        explicit ChildWalk (Document&);

        // Moves to the next element child: false at the end or at a refusal.
        bool next()
        {
            while (! isNull (node))
            {
                const auto n = node;
                node = n.next_sibling();

                if (n.type() == pugi::node_element)
                {
                    const auto first = n.first_attribute();
                    if (! document.contentChecked && ! isPlain (n, first) && ! checkElement (n, first))
                        return false;

                    current = n;
                    currentFirstAttribute = first;
                    return true;
                }

                if (! document.contentChecked && ! checkOther (n))
                    return false;
            }

            return finish();
        }

        pugi::xml_node child() const noexcept                { return current; }
        pugi::xml_attribute firstAttribute() const noexcept  { return currentFirstAttribute; }

        bool failed() const noexcept               { return document.refusal.isNotEmpty(); }
        const juce::String& error() const noexcept { return document.refusal; }

    private:
        // A node handle's own test for the null node, without a call into
        // the library: the walk makes such tests for each of a document's
        // tens of thousands of elements.
        struct NodeHandle : pugi::xml_node
        {
            explicit NodeHandle (pugi::xml_node n) noexcept : pugi::xml_node (n) {}
            bool isNull() const noexcept { return _root == nullptr; }
        };

        static bool isNull (pugi::xml_node n) noexcept { return NodeHandle (n).isNull(); }

        // Nearly every element of a document has one attribute and nothing
        // inside: such an element, in a document without references, meets
        // every rule at once.
        bool isPlain (pugi::xml_node n, pugi::xml_attribute first) const noexcept
        {
            return plainAllowed && first.next_attribute().internal_object() == nullptr && isNull (n.first_child());
        }

        // The rules for any other element, then for any other node: false,
        // with the refusal kept, when it breaks one.
        bool checkElement (pugi::xml_node, pugi::xml_attribute first);
        bool checkOther (pugi::xml_node);
        bool refuse (const juce::String& why);

        // After the last child: the document element's own attributes.
        bool finish();

        Document& document;
        const bool plainAllowed;
        pugi::xml_node node, current;
        pugi::xml_attribute currentFirstAttribute;
        std::string scratch;

        JUCE_DECLARE_NON_COPYABLE (ChildWalk)
    };

    // Parses UTF-8 text and refuses text that is not valid UTF-8 or holds
    // control characters, a document type or other declaration, a processing
    // instruction inside the elements, a malformed or unknown reference,
    // elements nested deeper than maxDepth, an element with more than
    // maxAttributesPerElement attributes or one attribute twice, anything
    // but white space, comments and processing instructions around the one
    // document element, and anything else that is not well-formed.
    DocumentResult parseDocument (std::string text, int maxDepth = maxNestingDepth);

    // The same for a file, refusing one larger than maxBytes. A UTF-16 file
    // with a byte order mark is converted; one that is not valid UTF-8 is
    // read as Windows-1252 text.
    DocumentResult readDocumentFile (const juce::File& file, juce::int64 maxBytes = maxDocumentBytes,
                                     ContentCheck check = ContentCheck::whole);

    // A file's bytes as readDocumentFile reads them: the encoding recognised
    // (UTF-16 with a byte order mark, UTF-8 with or without one, else
    // Windows-1252), then parsed.
    DocumentResult parseDocumentBytes (std::string bytes);

    // The documents above as the framework's element trees.
    ReadResult parseDocumentText (const juce::String& text, int maxDepth = maxNestingDepth);
    ReadResult readDocument (const juce::File& file, juce::int64 maxBytes = maxDocumentBytes);

    // The layout every saved document uses: XML declaration with version 1.0
    // and encoding "UTF-8", a document type text of one blank, lines wrapped
    // at 60.
    juce::XmlElement::TextFormat documentFormat();

    // Writes the document to a temporary file in the target's folder, flushes
    // it to disk, checks the stream's status and that the file holds exactly
    // the bytes meant for it, and only then moves it over the target. On any
    // failure the target is left as it was and the temporary file removed.
    juce::Result writeDocumentSafely (const juce::XmlElement& document, const juce::File& target,
                                      const juce::XmlElement::TextFormat& format = documentFormat());

    // The same for bytes already rendered.
    juce::Result writeBytesSafely (const void* data, size_t size, const juce::File& target);

    // Collects children in order and hands them to their parent in one pass:
    // the framework's addChildElement walks the whole child list on every
    // call, which is quadratic over a large document.
    class ChildList
    {
    public:
        juce::XmlElement& add (const juce::String& tag);

        // Puts the collected children, in the order they were added, in front
        // of the parent's existing children. The list is empty afterwards.
        void prependTo (juce::XmlElement& parent);

    private:
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };
}
