#pragma once
// Element blocks that lie beyond the end of compon.dat (a cut or emptied file), or where it holds no
// block, are told of once per opening, by the first read that meets one. Reading them writes nothing:
// the pointers stay, so that a compon.dat put back brings them back.
void ResetComponentPointerReports();
