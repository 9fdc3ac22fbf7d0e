// Kinds shared by the record browser and the objects that write its pages.
#pragma once

// The kind of a page in the browser's history.
enum TExplorerPageType { eptIndex, eptRecord, eptList, eptError };
// How a browser is hosted; handed to the XML builder with every page.
enum TExplorerMode { exmWindow, exmPane, exmExplorerView, exmIgnore };
