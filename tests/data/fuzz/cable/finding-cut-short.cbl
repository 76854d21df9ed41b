[CableList]
CableCount=1000
CableName0=A
