// Every text of the vehicle-and-route subsystem that leaves the code: zone tags, the
// game-over reasons, animator parameter names and debug log prefixes. Byte for byte
// what the scenes and the log readers expect.
#pragma once

#include <string_view>

namespace cb::vehicle_texts {

// Tags of the trigger volumes the vehicle meets.
inline constexpr std::string_view kTagAlert = "Alert";
inline constexpr std::string_view kTagParking = "Parking";
inline constexpr std::string_view kTagInsideTrigger = "InsideTrigger";
inline constexpr std::string_view kTagSimpleTurn = "SimpleTurn";
inline constexpr std::string_view kTagTurnIndicator = "TurnIndicator";

// Game-over reasons; the ASCII quotes belong to the text.
inline constexpr std::string_view kNotStoppedAtPlatform = "\"你没有在站台停车\"";
inline constexpr std::string_view kForgotToTurn = "\"你忘了转弯\"";

// Passenger figures: the walk parameter and the name parts that choose the pace.
inline constexpr std::string_view kForwardParam = "Forward";
inline constexpr std::string_view kGrannyName = "Granny";
inline constexpr std::string_view kChildName = "Child";

// Scenery.
inline constexpr std::string_view kMainTexture = "_MainTex";

// Debug log lines and prefixes.
inline constexpr std::string_view kLogIsOutside = "isoutside";
inline constexpr std::string_view kLogFollowDirection = "BIBIBIBIB:";
inline constexpr std::string_view kLogControlPointName = "e.ControlPoint.name:";
inline constexpr std::string_view kLogShouldTurn = "shouldTurn:";
inline constexpr std::string_view kLogPressedTurn = "pressedTurnDirection:";
inline constexpr std::string_view kLogJunctionTurn = "m_junctionType.m_turnDirection:";
inline constexpr std::string_view kLogJunctionTaken = "pawa:";
inline constexpr std::string_view kLogJunctionPassed = "lagra";
inline constexpr std::string_view kLogCPIndex = "CPindex:";

// Control point name that marks level 11's second-branch connection.
inline constexpr std::string_view kFirstControlPoint = "CP0000";

// Drive controller and route placement.
// Animator bool of the vehicle's doors.
inline constexpr std::string_view kShouldOpenParam = "ShouldOpen";
inline constexpr std::string_view kLogFollowerOpen = "m_SplineControllers [";
inline constexpr std::string_view kLogFollowerClose = "]:";
inline constexpr std::string_view kLogTurnLeft = "LEFT";
inline constexpr std::string_view kLogTurnRight = "right";
inline constexpr std::string_view kLogTrue = "True";
inline constexpr std::string_view kLogFalse = "False";
inline constexpr std::string_view kLogCurrentBusStop = "currentBusStop:";
inline constexpr std::string_view kLogParkingTransform = "parkingTransform:";
inline constexpr std::string_view kLogParkingDirection = "m_ParkingParentDetection.direction:";

}  // namespace cb::vehicle_texts
