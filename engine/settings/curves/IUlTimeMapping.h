// Converts key times between the timeline in use and the times that a file stores.
#pragma once

enum class ETimeMapDirection
{
    ToFile,
    FromFile
};

/// Both operations must keep the order of times: mapped keys are not sorted again.
class IUlTimeMapping
{
public:
    virtual ~IUlTimeMapping() = default;

    virtual double ToFile(double time) const = 0;
    virtual double FromFile(double time) const = 0;

    double Map(double time, ETimeMapDirection direction) const
    {
        return direction == ETimeMapDirection::ToFile ? ToFile(time) : FromFile(time);
    }
};
