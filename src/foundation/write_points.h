#pragma once
// While set (a bulk add runs), a commit point inside a write-back scope writes only the files drained
// first: the element records and the tree wait for the end of the scope, which the bulk add's own
// points bring about, so no record reaches its file before its element's texts and components.
extern bool LateFilesWaitForScopeEnd;
