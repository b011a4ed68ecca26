// Writing the documents the user saves: XmlFiles' writing half.
#include "model/XmlFiles.h"

namespace XmlFiles
{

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
