// The names the plug-in gives the array objects that present a LUN to a host. The CLI and the REST
// paths must agree on them: one path unmaps what the other mapped after a transport change.
#pragma once

#include <string>

// The host (and host group) name: the host name cut so that the mapping view name built from it
// stays within the array's 31 characters.
std::string HuaweiHostObjectName(const std::string& lunId, const std::string& hostName);

// The mapping view of a LUN and a host object name (already cut).
std::string HuaweiMappingViewName(const std::string& lunId, const std::string& hwHostName);
