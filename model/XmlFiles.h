#pragma once

#include <juce_core/juce_core.h>

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>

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

    // The most memory pugixml's tree of one document may take: a document of
    // ours takes about three times its text (a parameter file with every
    // data block about 9 MB), a document of empty elements some fifteen
    // times. A document whose tree would need more is refused as too large,
    // so that reading the largest file, of any shape, holds at most its
    // text and this much.
    inline constexpr std::size_t maxTreeBytes = (std::size_t) maxDocumentBytes * 3 / 2;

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
    // A parsed document: pugixml's tree over the document's own copy of the
    // text, its references decoded and its line ends made "\n". What lies
    // around the document element is checked when the document is read; the
    // document element's content (its children, everything in them and its
    // own attributes) is checked by a ChildWalk, child by child, so that a
    // reader that walks the children anyway goes through the document once.
    class Document
    {
    public:
        Document() = default;

        // The framework's tree of the document, as its own parser makes it of
        // the same text (tags, attributes in order, text runs that hold more
        // than white space, comments left out, CDATA sections), once a
        // ChildWalk has checked the content; null with the refusal in `error`
        // when the content breaks a rule.
        std::unique_ptr<juce::XmlElement> toXmlElement (juce::String& error);

    private:
        friend class DocumentReader;
        friend class ChildWalk;

        juce::MemoryBlock source;
        pugi::xml_document tree;
        pugi::xml_node element;
        bool contentChecked = false;
        juce::String refusal;

        JUCE_DECLARE_NON_COPYABLE (Document)
    };

    struct DocumentResult
    {
        std::unique_ptr<Document> document;   // null on failure
        juce::String error;

        explicit operator bool() const noexcept { return document != nullptr; }
    };

    //==========================================================================
    // The element children of a document's element, in document order. Each
    // child, and everything in it, is held to the rules just before it is
    // handed out, and the document element's own attributes after the last
    // child; the walk ends at the first refusal, which failed() and error()
    // then report. A reader that acts on the children must therefore act
    // only once next() has returned false and failed() is false.
    class ChildWalk
    {
    public:
        explicit ChildWalk (Document&);

        // Moves to the next element child: false at the end or at a refusal.
        bool next();

        pugi::xml_node child() const noexcept { return current; }

        bool failed() const noexcept               { return document.refusal.isNotEmpty(); }
        const juce::String& error() const noexcept { return document.refusal; }

    private:
        bool refuse (const juce::String& why);

        Document& document;
        pugi::xml_node node, current;

        JUCE_DECLARE_NON_COPYABLE (ChildWalk)
    };

    // A document read from a stream of a file's bytes, refusing more than
    // maxBytes: the encoding recognised (UTF-16 with or without a byte order
    // mark, UTF-8 with or without one, else Windows-1252, as the framework
    // reads a text it does not take for UTF-8) and the text made UTF-8, also
    // no longer than maxBytes, then parsed. Every refusal below is the same
    // for the same document in any of these encodings. Refused: text that
    // holds control characters or is not valid UTF-8 (overlong forms and
    // encoded surrogates, which the framework takes for UTF-8) or UTF-16 (a
    // surrogate without its partner), a document type or
    // other declaration, a malformed or unknown reference, a processing
    // instruction inside the elements, elements nested deeper than
    // maxNestingDepth, an element with more than maxAttributesPerElement
    // attributes or one attribute twice, anything but white space, comments
    // and processing instructions around the one document element, a tree
    // larger than maxTreeBytes, and anything else that is not well-formed
    // (the document element's content when it is walked, see ChildWalk); a
    // text cut off inside markup is said to end early.
    DocumentResult readDocumentStream (juce::InputStream& in, juce::int64 maxBytes = maxDocumentBytes);

    // The same for a file, refusing one larger than maxBytes before it is read.
    DocumentResult readDocumentFile (const juce::File& file, juce::int64 maxBytes = maxDocumentBytes);

    // The documents above as the framework's element trees, their content
    // checked whole.
    ReadResult toReadResult (DocumentResult parsed);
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
        void add (std::unique_ptr<juce::XmlElement> child)   { children.push_back (std::move (child)); }

        // Puts the collected children, in the order they were added, in front
        // of the parent's existing children. The list is empty afterwards.
        void prependTo (juce::XmlElement& parent);

    private:
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };
}
