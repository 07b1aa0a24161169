#pragma once
// The busy pointer over the program's windows while a run goes, undone however the run ends.

class BusyPointer
{
public:
    BusyPointer();
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
    ~BusyPointer();
};
