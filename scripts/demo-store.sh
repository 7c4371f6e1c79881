#!/usr/bin/env bash
# Seeds a policy store with a realistic device for the demos and round-trip tests:
#
#   scripts/demo-store.sh TESSEL_HOST_BINARY STORE_DIR
#
# The device connects to a VDM broker over SSL, opens its desktops through RDP in full screen,
# sends an inventory tag, and has its inventory persistence switch imposed by the administrator
# (so the settings dialog shows that control locked). The plug-in's installation record is
# written as well, so the policy library applies the records. Everything goes through
# tessel-host, as an administrator would do it; an existing record is overwritten field by field.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 TESSEL_HOST_BINARY STORE_DIR" >&2
  exit 2
fi
host=$1
export TESSEL_POLICY_STORE=$2
if [ ! -x "$host" ]; then
  echo "demo-store.sh: $host is not an executable tessel-host" >&2
  exit 2
fi

"$host" install
# VDM connection: the broker, its port, SSL, start at boot.
"$host" set 1096 2 bEnable=1 wszConnectionName=vdm.example.com wPort=443 bSSL=1 \
  bAutoStart=1 bAutologon=0 bPassthrough=0
# RDP session: full screen at true colour, printers and smart cards redirected, the user's
# desktop-client logon passed on.
"$host" set 1096 3 bEnable=1 wConnectionDataSize=1852 usResolution=2 usColorDepth=32 \
  bDisplayBar=1 uSoundMode=0 bLocalPrinters=1 bRedirectSmartCards=1 bFitViewPort=1 \
  bAutomaticLogon=1 bUseUserInfo52=1 uDesktopWidth=1280 uDesktopHeight=1024
# The inventory tag that the agent sends with its reports.
"$host" set 1096 4 bEnable=1 wszcmd=branch-office-12
# Persistence, imposed by the administrator: the device cannot change it.
"$host" impose 1096 5 bEnable=1
