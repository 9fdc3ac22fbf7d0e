// The browsing library's pictures (BrowseImages.qrc) live in a static
// library: whoever loads one registers them first.
#pragma once

// Registers the library's resources once; later calls do nothing.
void EnsureBrowseResources();
