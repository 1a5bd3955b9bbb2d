// The built-in player page: the video site's embedded player held between the start and stop positions
// of a fragment, with the inputs the element window reads back in their order.
#include "components/video_markup.h"

// Supplies the HTML template that plays one fragment through the YouTube iframe API.
// WriteYouTubePlayerPage replaces the id placeholder and the three zero times; the API then calls
// onYouTubeIframeAPIReady, which creates the player. Once ready, it seeks to the start, or to the
// resume position when bounds are off, and runs check every 250 ms. The input fields are the
// shared state: buttons edit them and check reads them afresh on each run. The hidden
// imposeboundries input decides whether the stop position is enforced: Test and choosing an
// extract set it, while pausing, Go to, Resume and setting a bound clear it.
std::string DefaultYouTubePlayerPage() {
  // The PAGE delimiter is needed because the markup contains a parenthesis followed by a quote, as
  // in the onclick attributes, which would end a plain raw string. Keep the id placeholder and the
  // zero-valued time inputs letter for letter, since they are filled by text replacement.
  // parseTime folds fields by 60, so "1:02:05" gives 3725, and unreadable text gives 0. In check,
  // playback returns to the start once within a second of the end, even with bounds off; an
  // unticked Repeat also pauses it. The API script comes last, so its ready callback is already
  // defined.
  return R"PAGE(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Video</title>
<style>
body{font-family:sans-serif;font-size:12px;margin:4px}
input.time{width:60px}
input.bounded{border:2px solid blue}
#errorbox{display:none;color:#a00;border:1px solid #a00;padding:4px;margin:4px 0}
#extractdlg{display:none;border:1px solid #888;padding:4px;margin:4px 0}
button{font-size:11px}
</style></head>
<body>
<div id="extractdlg">Save As <input type="text" id="extractName" value="">
<button onclick="saveExtract()">OK</button><button onclick="closeExtract()">Cancel</button></div>
<input type="hidden" id="videoid" value="zzzYT-IDzzz">
<input type="hidden" id="imposeboundries" value="1">
<div id="krytplayer">You need Flash player 8+ and JavaScript enabled to view this video.</div>
<div id="errorbox"></div>
<table><tr>
<td>Resume <input class="time" type="text" value="0:00:00" id="resumevideoat" onchange="typed(this)">
<button onclick="mark()">Mark</button><button onclick="resumePlay()">Resume</button></td>
<td>Start <input class="time" type="text" value="0:00:00" id="startvideoat" onchange="typed(this)">
<button onclick="nudge('startvideoat',-1)">&lt;</button><button onclick="nudge('startvideoat',1)">&gt;</button>
<button onclick="setBound('startvideoat')">Start</button><button onclick="goTo('startvideoat')">Go to</button></td>
<td>Stop <input class="time" type="text" value="0:00:00" id="stopvideoat" onchange="typed(this)">
<button onclick="nudge('stopvideoat',-1)">&lt;</button><button onclick="nudge('stopvideoat',1)">&gt;</button>
<button onclick="setBound('stopvideoat')">Stop</button><button onclick="goTo('stopvideoat')">Go to</button></td>
</tr><tr><td colspan="3">
<label><input type="checkbox" id="repeat" checked> Repeat</label>
<input type="hidden" id="customPromptVisible" value="0">
<button onclick="restoreDefault()">Restore default</button>
<button onclick="test()">Test</button><button onclick="resetBounds()">Reset</button>
<button onclick="openExtract()">Extract</button>
<select id="extracts" size="1" onchange="playExtract(this)"><option value="">Extracts</option></select>
<button onclick="removeExtract()">Remove</button>
</td></tr></table>
<script>
var player=null, duration=0;
function $(id){return document.getElementById(id);}
function parseTime(t){t=(t||'').trim();if(!/^[0-9:]+$/.test(t))return 0;var p=t.split(':'),s=0;
 for(var i=0;i<p.length;i++)s=s*60+(parseInt(p[i],10)||0);return s;}
function timeText(s){s=Math.max(0,Math.round(s));var h=Math.floor(s/3600),m=Math.floor(s/60)%60,x=s%60;
 function two(n){return(n<10?'0':'')+n;}return h>0?h+':'+two(m)+':'+two(x):m+':'+two(x);}
function get(id){return parseTime($(id).value);}
function put(id,s){$(id).value=timeText(s);border();}
function border(){$('startvideoat').className='time'+(get('startvideoat')>0?' bounded':'');
 $('stopvideoat').className='time'+(duration>0&&get('stopvideoat')<duration?' bounded':'');}
function typed(input){put(input.id,parseTime(input.value));}
function bounds(on){$('imposeboundries').value=on?'1':'0';}
function now(){return player&&player.getCurrentTime?player.getCurrentTime():0;}
function mark(){put('resumevideoat',now());}
function resumePlay(){bounds(false);player.seekTo(get('resumevideoat'),true);player.playVideo();}
function setBound(id){put(id,now());bounds(false);}
function nudge(id,d){put(id,Math.min(Math.max(0,get(id)+d),duration||get(id)+d));}
function goTo(id){bounds(false);player.seekTo(get(id),true);player.playVideo();}
function restoreDefault(){put('startvideoat',0);put('resumevideoat',0);put('stopvideoat',duration);}
function test(){bounds(true);player.seekTo(get('startvideoat'),true);player.playVideo();}
function resetBounds(){bounds(false);put('startvideoat',0);put('stopvideoat',duration);}
function openExtract(){$('extractName').value='Extract #'+$('extracts').options.length;$('extractdlg').style.display='block';}
function closeExtract(){$('extractdlg').style.display='none';}
function saveExtract(){var o=document.createElement('option');o.text=$('extractName').value;
 o.value=timeText(get('startvideoat'))+' - '+timeText(get('stopvideoat'));$('extracts').add(o);
 put('startvideoat',Math.max(0,get('stopvideoat')-1));put('stopvideoat',duration);closeExtract();}
function playExtract(sel){var v=sel.value;if(!v)return;var p=v.split(' - ');put('startvideoat',parseTime(p[0]));
 put('stopvideoat',parseTime(p[1]));test();}
function removeExtract(){var s=$('extracts');if(s.selectedIndex>0)s.remove(s.selectedIndex);}
function showError(code){var t='Error #'+code;
 if(code==100)t+=': The requested video has not been found. It has been either removed (for any reason) or marked as private.';
 if(code==101||code==150)t+=': The requested video does not allow playback in the embedded players.';
 $('errorbox').textContent=t+' ';var a=document.createElement('a');
 a.href='mailto:support@korvantis.org?subject='+encodeURIComponent(t+' (video '+$('videoid').value+')');
 a.textContent='Report this error by e-mail';$('errorbox').appendChild(a);$('errorbox').style.display='block';}
function check(){if(!player||!player.getCurrentTime)return;duration=player.getDuration()||duration;
 var data=player.getVideoData?player.getVideoData():null;
 if(data&&data.video_id&&data.video_id!=$('videoid').value){$('videoid').value=data.video_id;
  put('resumevideoat',0);put('startvideoat',0);put('stopvideoat',duration);}
 var start=get('startvideoat'),stop=get('stopvideoat');
 if(document.activeElement!=$('stopvideoat')&&(start>stop||((stop==0||stop>duration)&&start>0)))put('stopvideoat',duration);
 var t=now();
 if(duration>0&&t>duration-1){player.seekTo(start,true);if(!$('repeat').checked)player.pauseVideo();}
 else if($('imposeboundries').value=='1'&&stop>0&&t>=stop){player.seekTo(start,true);
  if(!$('repeat').checked)player.pauseVideo();}}
function onYouTubeIframeAPIReady(){player=new YT.Player('krytplayer',{width:425,height:356,videoId:$('videoid').value,
 playerVars:{enablejsapi:1},events:{onReady:function(){duration=player.getDuration();
  var at=$('imposeboundries').value=='1'?get('startvideoat'):get('resumevideoat');player.seekTo(at,true);
  border();setInterval(check,250);},
 onStateChange:function(e){if(e.data==2)bounds(false);if(e.data==1)$('errorbox').style.display='none';},
 onError:function(e){showError(e.data);}}});}
document.addEventListener('keydown',function(e){if((e.key=='r'||e.key=='R')&&e.target.tagName!='INPUT')
 $('repeat').checked=!$('repeat').checked;});
</script>
<script src="https://www.youtube.com/iframe_api"></script>
</body></html>
)PAGE";
}
