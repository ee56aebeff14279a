// Component classes shared by the registry tests; the base class registers in another
// translation unit than the derived one, so either may be initialised first.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"

namespace cb::test {

class Vehicle : public Component {
  public:
    int wheels = 4;
    std::string plate;
    std::vector<std::string> horns;
    void Honk() { horns.push_back("honk"); }
    void SetPlate(std::string p) { plate = std::move(p); }
};

class Bus : public Vehicle {
  public:
    float speed = 0;
    bool doorsOpen = false;
    int seats = 0;
    int updates = 0;
    void onUpdate() override { ++updates; }
    void SetSpeed(float s) { speed = s; }
    void SetDoors(bool open) { doorsOpen = open; }
    void SetSeats(int n) { seats = n; }
    void Honk() { horns.push_back("bus honk"); }  // hides the base's operation
};

}  // namespace cb::test
