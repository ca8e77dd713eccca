// Who the mount host is: its identifier (this machine's host name, or the structured text the host
// framework gives for a VMware host), the ESX name inside such a text, and the identifier as a log
// line may show it.
#pragma once

#include <string>

#include "platform/TavsoHost.h"

// The volume's source device text (a device path, or a VMware or NAS device text).
std::string GetSourceDeviceText(TAVSO::SnapInfo* volume);
// Whether a source device text names a volume of a VMware host.
bool IsVMwareDeviceText(const std::string& text);

// Fills the identifier of the mount host of `volume`; false (logged) when the host cannot tell it.
bool getHostIdentifier(TAVSO::SnapInfo* volume, std::string& hostIdentifier);
// The value of ",esxname:" up to the next ","; empty when either is missing.
void getESXFromHostIdentifier(const std::string& hostIdentifier, std::string& esxName);
// The identifier with its password item masked: the key and the value up to the closing "}"
// become asterisks, colons stay.
std::string MaskHostIdentifier(const std::string& hostIdentifier);
// This machine's host name (empty when the system cannot tell it).
std::string GetLocalHostName();
