; XY parallel moves: every post-update mode on both halves, under linear, modulo and
; reverse-carry modifiers. In XY moves the mode value 00 is a plain (Rn), unlike the
; address-update move, where it is (Rn)-Nn. After each move R0 and R4 are kept, and the
; words read and written show the addresses used.
	org	p:$0000
; linear: R0=$40 N0=4, R4=$48 N4=3
	move	#$40,r0
	move	#4,n0
	move	#$48,r4
	move	#3,n4
	nop
	move	x:(r0),x0 y:(r4)+,y0
	move	r0,x:<$00
	move	r4,y:<$00
	move	x:(r0)+,x1 y:(r4),y1
	move	r0,x:<$01
	move	r4,y:<$01
	move	x:(r0)-,a y:(r4)+n4,b
	move	r0,x:<$02
	move	r4,y:<$02
	move	a,x:(r0)+n0 b,y:(r4)-
	move	r0,x:<$03
	move	r4,y:<$03
	move	x0,x:<$04
	move	y0,y:<$04
	move	x1,x:<$05
	move	y1,y:<$05
	move	a,x:<$06
	move	b,y:<$06
; modulo 4: R0=$51 N0=2, R4=$5a N4=3
	movec	#3,m0
	movec	#3,m4
	move	#$51,r0
	move	#2,n0
	move	#$5a,r4
	move	#3,n4
	nop
	move	x:(r0),x0 y:(r4)+,y0
	move	r0,x:<$08
	move	r4,y:<$08
	move	x:(r0)+,x1 y:(r4),y1
	move	r0,x:<$09
	move	r4,y:<$09
	move	x:(r0)-,a y:(r4)+n4,b
	move	r0,x:<$0a
	move	r4,y:<$0a
	move	a,x:(r0)+n0 b,y:(r4)-
	move	r0,x:<$0b
	move	r4,y:<$0b
	move	x0,x:<$0c
	move	y0,y:<$0c
	move	x1,x:<$0d
	move	y1,y:<$0d
	move	a,x:<$0e
	move	b,y:<$0e
; reverse carry: R0=$60 N0=8, R4=$70 N4=4
	movec	#0,m0
	movec	#0,m4
	move	#$60,r0
	move	#8,n0
	move	#$70,r4
	move	#4,n4
	nop
	move	x:(r0),x0 y:(r4)+,y0
	move	r0,x:<$10
	move	r4,y:<$10
	move	x:(r0)+,x1 y:(r4),y1
	move	r0,x:<$11
	move	r4,y:<$11
	move	x:(r0)-,a y:(r4)+n4,b
	move	r0,x:<$12
	move	r4,y:<$12
	move	a,x:(r0)+n0 b,y:(r4)-
	move	r0,x:<$13
	move	r4,y:<$13
	move	x0,x:<$14
	move	y0,y:<$14
	move	x1,x:<$15
	move	y1,y:<$15
	move	a,x:<$16
	move	b,y:<$16
	stop
	org	x:$40
	dc	$110040,$110041,$110042,$110043,$110044,$110045,$110046,$110047
	org	y:$48
	dc	$220048,$220049,$22004a,$22004b,$22004c,$22004d,$22004e,$22004f
	org	x:$50
	dc	$110050,$110051,$110052,$110053
	org	y:$58
	dc	$220058,$220059,$22005a,$22005b
	org	x:$60
	dc	$110060,$110061,$110062,$110063,$110064,$110065,$110066,$110067,$110068,$110069,$11006a,$11006b,$11006c,$11006d,$11006e,$11006f
	org	y:$70
	dc	$220070,$220071,$220072,$220073,$220074,$220075,$220076,$220077,$220078,$220079,$22007a,$22007b,$22007c,$22007d,$22007e,$22007f
; expect x:$00=$0040 y:$00=$0049 x:$01=$0041 y:$01=$0049 x:$02=$0040 y:$02=$004c x:$40=$110041 y:$4c=$220049
; expect x:$03=$0044 y:$03=$004b x:$04=$110040 y:$04=$220048 x:$05=$110040 y:$05=$220049 x:$06=$110041 y:$06=$220049
; expect x:$08=$0051 y:$08=$005b x:$09=$0052 y:$09=$005b x:$0a=$0051 y:$0a=$005a x:$51=$110052 y:$5a=$22005b
; expect x:$0b=$0053 y:$0b=$0059 x:$0c=$110051 y:$0c=$22005a x:$0d=$110051 y:$0d=$22005b x:$0e=$110052 y:$0e=$22005b
; expect x:$10=$0060 y:$10=$0071 x:$11=$0061 y:$11=$0071 x:$12=$0060 y:$12=$0075 x:$60=$110061 y:$75=$220071
; expect x:$13=$0068 y:$13=$0074 x:$14=$110060 y:$14=$220070 x:$15=$110060 y:$15=$220071 x:$16=$110061 y:$16=$220071
