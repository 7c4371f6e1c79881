// Argument vectors for the desktop client and the RDP client.
