#pragma once

// Where the last message window stood and how large it was. The record
// outlives the windows, which are made and destroyed many times: a window
// takes its position and size from it when made, if the record is known, and
// stores them there when destroyed, so that each window opens where the last
// closed one was.
struct MessageWindowGeometryRecord {
    int Top = 0;
    int Left = 0;
    int Height = 0;
    int Width = 0;
    bool Known = false;
};
