#pragma once

// The C library's allocator, set up once at the start of a program that
// runs the window's content.
namespace Allocator
{
    // Blocks of a megabyte and more (a parameter document's text and its
    // rendering for a save, the window's image) come from the system and go
    // back to it when freed. By default the C library raises that threshold
    // to the size of the first such block freed, serves later ones from its
    // heaps, and keeps up to twice that size there once they are freed: the
    // resident size then steps up by a few megabytes at some save or load and
    // stays there.
    void returnLargeBlocksToTheSystem() noexcept;
}
